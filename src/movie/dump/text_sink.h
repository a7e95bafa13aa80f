#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "movie/atoms/fourcc.h"

namespace ZARN::Movie {

// These do nothing when `out` is null.

/// Appends "|\t" `depth` times.
void AppendIndent(std::string* out, uint32_t depth);
/// Appends the characters of the code up to its first zero.
void AppendFourccText(std::string* out, FourCC code);

/// Where the text of atoms goes. Standard output takes every byte, and lines end in "\n". A string
/// takes each piece of text up to its first zero byte, and lines end in "\r\n".
class TextSink {
public:
    /// Writes to standard output when `out` is null.
    explicit TextSink(std::string* out) : out(out) {}

    bool IsString() const { return out != nullptr; }

    void Put(std::string_view piece) const;
    void Indent(uint32_t depth) const;
    std::string_view LineEnd() const { return IsString() ? "\r\n" : "\n"; }
    void EndLine() const { Put(LineEnd()); }

private:
    std::string* out;
};

/// A depth in a sink, with the forms that lines take.
class Page {
public:
    Page(const TextSink& sink, uint32_t depth) : sink(sink), depth(depth) {}

    Page Deeper() const { return {sink, depth + 1}; }
    Page AtMargin() const { return {sink, 0}; }
    bool IsString() const { return sink.IsString(); }

    /// Begins a line and leaves it open.
    void Label(std::string_view label) const;
    void Line(std::string_view label, std::string_view value = {}) const;

    /// A banner, what `contents` puts on the next deeper page, and a banner.
    template <typename Contents>
    void Block(std::string_view name, Contents contents) const {
        Line("***** ", std::string(name) + " Begin");
        contents(Deeper());
        Line("***** ", std::string(name) + " End");
    }

    /// `count` entries in rows of `width`, one level deeper. `entry` gives the text of an index.
    template <typename Entry>
    void Rows(uint64_t count, uint64_t width, Entry entry) const {
        for (uint64_t i = 0; i < count; ++i) {
            if (i % width == 0) {
                if (i != 0) sink.EndLine();
                sink.Indent(depth + 1);
            }
            sink.Put(entry(i));
        }
        if (count != 0) sink.EndLine();
    }

    /// What goes into a row to continue it on a new line.
    std::string RowBreak() const;

private:
    const TextSink& sink;
    uint32_t depth;
};

}  // namespace ZARN::Movie
