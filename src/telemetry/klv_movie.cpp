/*
 * Finds where a movie file keeps its telemetry and reads it payload by payload. `WalkBoxes` goes
 * through the nested boxes and asks a visitor whether to enter, skip or stop. For a track,
 * `TrackIndexer` picks up time scales, the handler and the sample tables on the way; `Finish` then
 * turns the tables into one offset and size per payload. For user data, the visitor takes a single
 * box as the only payload. The resulting `KlvMovieSource` is what the functions at the end read
 * from.
 */
#include "telemetry/klv_movie.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include "telemetry/klv_stream.h"

namespace ZARN::Telemetry {
namespace {

// In bytes; a smaller file is turned down before it is opened.
constexpr uint64_t kSmallestMovie = 64;
constexpr size_t kDeepestBox = 20;
/// Seven weeks at one a second. Bounds what a table of constant size can make us allocate.
constexpr uint32_t kMostPayloads = 1 << 22;

struct Box {
    uint32_t type;
    uint64_t offset;  ///< Of the content, as is the size, which may reach past the file.
    uint64_t size;
    bool undersized;  ///< It claims less than its own header, so nothing can follow it.
};

enum class Visit { Skip, Enter, Stop };

/// A file that is there but cannot be opened has no boxes.
std::optional<KlvMovieSource> OpenFile(const std::string& path) {
    KlvMovieSource source;
    const std::optional<Platform::FileStatus> status = Platform::StatusOf(path);
    if (!status || status->kind != Platform::FileStatus::Kind::Regular) return std::nullopt;
    source.fileSize = status->size;
    if (source.fileSize < kSmallestMovie) return std::nullopt;
    if (source.file.Open(path, Platform::File::Mode::Read, Platform::File::Accept::RegularFile))
        source.fileSize = 0;
    return source;
}

/// Empty unless all of it can be read.
std::vector<uint8_t> ReadRange(const KlvMovieSource& source, uint64_t offset, uint64_t size) {
    // Compared in this order, the subtraction cannot wrap, and no sum is formed that could
    // overflow. In a file of 1000 bytes, 20 bytes at 990 are refused, as only 10 are left. The
    // test also keeps the allocation below within the file's size.
    if (offset > source.fileSize || size > source.fileSize - offset) return {};
    std::vector<uint8_t> bytes(size);
    if (source.file.ReadAt(offset, bytes) != size) bytes.clear();
    return bytes;
}

std::optional<Box> ReadBox(const KlvMovieSource& source, uint64_t position) {
    std::array<uint8_t, 16> header{};
    const size_t read = source.file.ReadAt(position, header).value_or(0);
    // A 32-bit size of 1 means that the real size follows the type in 64 bits, which makes the
    // header 16 bytes long.
    const bool wide = ReadBigEndian32(header, 0) == 1;
    const uint64_t headerSize = wide ? 16 : 8;
    const uint64_t size = wide ? ReadBigEndian(header, 8, 8) : ReadBigEndian32(header, 0);
    if (read <= 8 || read < headerSize) return std::nullopt;  // A bare header may end the file.
    // The stored size includes the header: 24 with a short header leaves 16 bytes of content. A
    // size of 0 gives an undersized box without content.
    return Box{ReadKey(header, 4), position + headerSize, size - std::min(size, headerSize),
               size < headerSize};
}

/// Goes through the file from front to back, until a header makes no sense.
void WalkBoxes(const KlvMovieSource& source, auto visit) {
    // The ends of the boxes that were entered, innermost last. Several can end at the same place,
    // so more than one may be closed after a step.
    std::vector<uint64_t> openEnds;
    for (uint64_t position = 0; openEnds.size() < kDeepestBox;) {
        const std::optional<Box> box = ReadBox(source, position);
        const Visit next = box ? visit(*box) : Visit::Stop;
        if (next == Visit::Stop) return;

        // Limiting the size to that of the file keeps a huge one from wrapping the sum and sending
        // the walk back.
        const uint64_t end = box->offset + std::min(box->size, source.fileSize);
        if (next == Visit::Enter) openEnds.push_back(end);
        position = next == Visit::Enter ? box->offset : end;
        while (!openEnds.empty() && position >= openEnds.back()) openEnds.pop_back();
    }
}

/// The rows that follow a count in a box.
class Table {
public:
    Table() = default;
    Table(ByteSpan content, size_t countOffset, size_t rowSize) : rowSize(rowSize) {
        // Multiplied in 64 bits, since a large count times the row size would overflow 32.
        const uint64_t size = uint64_t{ReadBigEndian32(content, countOffset)} * rowSize;
        if (countOffset + 4 + size > content.size()) return;
        const ByteSpan rows = content.subspan(countOffset + 4, size);
        // The rows are copied because `content` is often a temporary that is gone after the
        // constructor.
        bytes.assign(rows.begin(), rows.end());
    }

    /// 0 if the count does not fit the box.
    size_t Rows() const { return bytes.size() / rowSize; }
    // Takes the whole row as one number, so it suits rows of up to eight bytes, such as chunk
    // offsets.
    uint64_t Row(size_t row) const { return ReadBigEndian(bytes, row * rowSize, rowSize); }
    uint32_t Field(size_t row, size_t field) const {
        return ReadBigEndian32(bytes, row * rowSize + 4 * field);
    }

private:
    std::vector<uint8_t> bytes;
    size_t rowSize = 1;
};

/// Collects the wanted track's tables as the walk passes them.
class TrackIndexer {
public:
    TrackIndexer(KlvMovieSource& source, uint32_t handlerType, uint32_t sampleEntryType)
        : source(source), handlerType(handlerType), sampleEntryType(sampleEntryType) {}

    Visit operator()(const Box& box) {
        const bool first = std::exchange(atStart, false);
        // The first box has to be `ftyp`, and none may reach past the file. A malformed box makes
        // `Finish` fail, even if the wanted tables were already read.
        malformed = (first && box.type != KlvKey("ftyp")) || !IsValidKey(box.type) ||
                    box.size > source.fileSize - box.offset;
        // An undersized box only ends the walk; what was collected before it still counts.
        if (malformed || box.undersized) return Visit::Stop;

        switch (box.type) {
            case KlvKey("trak"): trackEditOffset = 0; return Visit::Enter;
            case KlvKey("moov"):
            case KlvKey("mdia"):
            case KlvKey("minf"):
            case KlvKey("gmin"):
            case KlvKey("dinf"):
            case KlvKey("alis"):
            case KlvKey("stbl"): return Visit::Enter;
            case KlvKey("mvhd"): movieTimescale = ReadTimescale(box); break;
            case KlvKey("mdhd"): mediaTimescale = ReadTimescale(box); break;
            case KlvKey("hdlr"): ReadHandler(box); break;
            case KlvKey("edts"): ReadEdits(Content(box)); break;
            case KlvKey("stts"):
                // Both tests can hold, if the wanted handler is itself `vide`.
                if (handler == KlvKey("vide")) ReadVideoTiming({Content(box), 4, 8});
                if (handler == handlerType) ReadPayloadTiming({Content(box), 4, 8});
                break;
            default:
                // Tables of other tracks are passed over. This works only because `hdlr` comes
                // before the tables in a track.
                if (handler == handlerType) malformed = !ReadSampleTable(box);
        }
        return malformed ? Visit::Stop : Visit::Skip;
    }

    /// Locates the payloads, once the walk is over.
    bool Finish() {
        if (malformed || sampleCount == 0 || chunks.Rows() == 0) return false;
        // Without runs, or with as many chunks as samples, each sample has its own chunk and the
        // runs are not consulted.
        const bool onePerChunk = chunkRuns.Rows() == 0 || chunks.Rows() == sampleCount;
        size_t chunk = 0;
        size_t run = 0;
        uint32_t inChunk = 0;
        uint64_t offset = chunks.Row(0);
        // Samples in a chunk lie one behind the other. With runs of 3 per chunk from chunk 1 and 1
        // from chunk 3, chunks at 1000, 5000 and 9000 and sizes of 100, samples 0 to 2 are at
        // 1000, 1100 and 1200, samples 3 to 5 start at 5000, and sample 6 is at 9000.
        for (uint32_t sample = 0; sample < sampleCount; ++sample, ++inChunk) {
            const uint32_t perChunk = onePerChunk ? 1 : std::max(chunkRuns.Field(run, 1), 1U);
            // When the chunks run out, further samples simply follow in the last one.
            if (inChunk >= perChunk && chunk + 1 < chunks.Rows()) {
                offset = chunks.Row(++chunk);
                inChunk = 0;
                // Runs name their first chunk counting from 1, while `chunk` counts from 0.
                if (run + 1 < chunkRuns.Rows() && chunk + 1 >= chunkRuns.Field(run + 1, 0)) ++run;
            }
            const uint32_t size = constantSize != 0 ? constantSize : sizes.Field(sample, 0);
            source.payloads.push_back({offset, size});
            offset += size;
        }
        return true;
    }

private:
    std::vector<uint8_t> Content(const Box& box, uint64_t limit = UINT64_MAX) const {
        return ReadRange(source, box.offset, std::min(box.size, limit));
    }

    uint32_t ReadTimescale(const Box& box) const {
        const std::vector<uint8_t> content = Content(box, 24);
        const bool wideTimes = ReadBigEndian(content, 0, 1) == 1;
        // After the version and flags come two times, of four bytes each, or of eight in version
        // 1. This puts the scale at 12 or at 20, and 24 bytes are enough for both.
        return ReadBigEndian32(content, wideTimes ? 20 : 12);
    }

    void ReadHandler(const Box& box) {
        const uint32_t subtype = ReadKey(Content(box, 12), 8);
        // QuickTime movies have a second `hdlr` for the data. Taking it would replace the track's
        // own handler, and the tables after it would no longer match.
        const bool dataHandler = subtype == KlvKey("alis") || subtype == KlvKey("url ");
        if (!dataHandler) handler = subtype;
    }

    /// Takes the handler and the media time scale that were read last.
    void ReadEdits(ByteSpan content) {
        // The content starts with the header of `elst`. Only version 0 without flags is read,
        // whose rows have three fields of four bytes: duration, media time and rate.
        if (ReadKey(content, 4) != KlvKey("elst") || ReadBigEndian32(content, 8) != 0) return;
        const Table edits(content, 12, 12);
        for (size_t i = 0; i < edits.Rows(); ++i) {
            const auto mediaTime = static_cast<int32_t>(edits.Field(i, 1));
            if (mediaTime == -1) {
                // An empty edit delays the track: 500 ticks at 1000 a second shift it by half a
                // second.
                trackEditOffset += edits.Field(i, 0);
            } else if (i == 0 && mediaTimescale != 0) {
                // Starting inside the media moves the track forward. A media time of 1001 at 30000
                // a second is 33.37 ticks at 1000 a second, cut to 33.
                trackEditOffset -= std::trunc(1.0 * mediaTime / mediaTimescale * movieTimescale);
            }
        }
        if (handler == handlerType && movieTimescale != 0) {
            source.editOffset = trackEditOffset / movieTimescale;
        }
    }

    void ReadVideoTiming(const Table& times) {
        source.video.frameCount = 0;
        for (size_t i = 0; i < times.Rows(); ++i) source.video.frameCount += times.Field(i, 0);
        if (times.Rows() == 0 || std::exchange(hasVideoRate, true)) return;
        // The rate is a fraction of ticks per second over ticks per frame, such as 30000 over
        // 1001. Only the first table with rows sets it.
        if (times.Field(0, 1) != 0) source.video.frameRate = {mediaTimescale, times.Field(0, 1)};
    }

    void ReadPayloadTiming(const Table& times) {
        source.duration = source.payloadDuration = 0;
        if (mediaTimescale == 0) return;
        double samples = 0;
        for (size_t i = 0; i < times.Rows(); ++i) {
            const double count = times.Field(i, 0);
            samples += count;
            source.duration += count * times.Field(i, 1) / mediaTimescale;
            // A single last payload is usually a short one, and stays out of the mean.
            const bool typical = count > 1 || i + 2 == times.Rows() || times.Rows() == 1;
            // At 1000 ticks a second, 10 payloads of 1001 and a last one of 500 give a mean of
            // 1.001 s and a duration of 10.51 s.
            if (typical && samples > 0) source.payloadDuration = source.duration / samples;
        }
    }

    /// False for a table that is empty or does not fit its box.
    bool ReadSampleTable(const Box& box) {
        switch (box.type) {
            case KlvKey("stsd"):
                // Looks at the type of the first entry only. Another type is no error: clearing
                // the handler makes the walk ignore the rest of this track's tables, until the
                // next `hdlr`.
                if (ReadKey(Content(box, 16), 12) != sampleEntryType) handler = 0;
                return true;
            case KlvKey("stsc"): chunkRuns = {Content(box), 4, 12}; return chunkRuns.Rows() != 0;
            case KlvKey("stco"): chunks = {Content(box), 4, 4}; return chunks.Rows() != 0;
            case KlvKey("co64"): chunks = {Content(box), 4, 8}; return chunks.Rows() != 0;
            case KlvKey("stsz"): return ReadSizes(Content(box));
            default: return true;
        }
    }

    bool ReadSizes(ByteSpan content) {
        constantSize = ReadBigEndian32(content, 4);
        sizes = {content, 8, 4};
        // With a constant size the table has no rows, so the count is taken from its field.
        // Otherwise the count is that of the rows which fit the box.
        const uint64_t count = constantSize != 0 ? ReadBigEndian32(content, 8) : sizes.Rows();
        sampleCount = static_cast<uint32_t>(count);
        return count != 0 && count <= kMostPayloads && count * constantSize <= source.fileSize;
    }

    KlvMovieSource& source;
    const uint32_t handlerType;
    const uint32_t sampleEntryType;

    bool atStart = true;
    bool malformed = false;
    bool hasVideoRate = false;
    uint32_t handler = 0;
    uint32_t movieTimescale = 0;
    uint32_t mediaTimescale = 0;
    double trackEditOffset = 0;  ///< In the movie's ticks.

    uint32_t sampleCount = 0;
    uint32_t constantSize = 0;
    Table sizes;
    Table chunks;
    Table chunkRuns;
};

}  // namespace

std::optional<KlvMovieSource> KlvMovieOpen(const std::string& path, uint32_t handlerType,
                                           uint32_t sampleEntryType) {
    std::optional<KlvMovieSource> source = OpenFile(path);
    if (!source) return std::nullopt;
    TrackIndexer indexer(*source, handlerType, sampleEntryType);
    // Passed by reference, because the walk takes its visitor by value and would fill the tables
    // of a copy.
    WalkBoxes(*source, std::ref(indexer));
    if (!indexer.Finish()) return std::nullopt;
    return source;
}

std::optional<KlvMovieSource> KlvMovieOpenUserData(const std::string& path) {
    std::optional<KlvMovieSource> source = OpenFile(path);
    if (!source) return std::nullopt;
    WalkBoxes(*source, [&](const Box& box) {
        if (box.undersized) return Visit::Stop;
        if (box.type == KlvKey("moov") || box.type == KlvKey("udta")) return Visit::Enter;
        if (box.type != KlvKey("KTLM")) return Visit::Skip;
        // The size is not checked against the file here; a box that reaches past it reads as
        // empty.
        source->payloads = {{box.offset, box.size}};
        source->duration = 1;
        return Visit::Stop;
    });
    // A file without the box still gives a source, so callers tell by the number of payloads.
    return source;
}

float KlvMovieDuration(const KlvMovieSource& source) {
    return static_cast<float>(source.duration);
}

VideoTiming KlvMovieVideoFrameRate(const KlvMovieSource& source) {
    return source.video.frameCount != 0 ? source.video : VideoTiming();
}

uint32_t KlvMoviePayloadCount(const KlvMovieSource& source) {
    return static_cast<uint32_t>(source.payloads.size());
}

uint64_t KlvMoviePayloadSize(const KlvMovieSource& source, uint32_t index) {
    return index < source.payloads.size() ? source.payloads[index].size : 0;
}

std::vector<uint8_t> KlvMovieReadPayload(const KlvMovieSource& source, uint32_t index) {
    if (index >= source.payloads.size()) return {};
    return ReadRange(source, source.payloads[index].offset, source.payloads[index].size);
}

std::optional<PayloadTime> KlvMoviePayloadTime(const KlvMovieSource& source, uint32_t index) {
    if (source.payloadDuration == 0) return std::nullopt;
    // The last payload is cut at the track's end: with a mean of 1.001 s and a duration of 10.51
    // s, payload 10 runs from 10.01 to 10.51, before the edit offset is added.
    const double end = std::min((index + 1.0) * source.payloadDuration, source.duration);
    return PayloadTime{index * source.payloadDuration + source.editOffset, end + source.editOffset};
}

}  // namespace ZARN::Telemetry
