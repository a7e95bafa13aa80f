/*
 * Sends pieces of text to a string or to standard output, and builds indents, lines and row breaks
 * out of them.
 */
#include "movie/dump/text_sink.h"

#include <cstdio>

#include "movie/dump/values.h"

namespace ZARN::Movie {

void AppendIndent(std::string* out, uint32_t depth) {
    for (uint32_t level = 0; out && level < depth; ++level) *out += "|\t";
}

void AppendFourccText(std::string* out, FourCC code) {
    // Without the check, a null string would send the code to standard output.
    if (out) TextSink(out).Put(Code(code));
}

void TextSink::Put(std::string_view piece) const {
    // Without a zero byte, find returns npos and substr takes the whole piece.
    if (out) {
        *out += piece.substr(0, piece.find('\0'));
    } else if (!piece.empty()) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
}

void TextSink::Indent(uint32_t depth) const {
    std::string indent;
    AppendIndent(&indent, depth);
    Put(indent);
}

void Page::Label(std::string_view label) const {
    sink.Indent(depth);
    sink.Put(label);
}

void Page::Line(std::string_view label, std::string_view value) const {
    Label(label);
    sink.Put(value);
    sink.EndLine();
}

std::string Page::RowBreak() const {
    std::string text(sink.LineEnd());
    // One level deeper, to match the indent that Rows gives its rows.
    AppendIndent(&text, depth + 1);
    return text;
}

}  // namespace ZARN::Movie
