/*
 * Writes a sample table and the tables inside it, with entries laid out ten to a row.
 * SampleTableAtom sends its parts through RenderAny, which comes back here by RenderTableAtom.
 * TableBlock and RenderEntries hold the shared layout, and the type of an entry selects the
 * EntryText overload that formats it.
 */
#include "movie/atoms/sample_table.h"
#include "movie/dump/rendering.h"

namespace ZARN::Movie {
namespace {

constexpr uint64_t kEntriesInRow = 10;

// Ten places are enough for the largest 32-bit value, 4294967295, so the columns line up.
std::string EntryText(uint32_t sizeOrNumber) {
    return Padded(Int(sizeOrNumber), 10);
}

// Chosen for 64-bit entries, which can outgrow ten digits.
std::string EntryText(uint64_t chunkOffset) {
    return Padded(Unsigned(chunkOffset), 12);
}

// An entry of 1, 5 and 1 reads "1,5,1". It is not padded, so columns shift with the number of
// digits.
std::string EntryText(const SampleToChunkTableEntry& entry) {
    return Ints(std::array{entry.FirstChunk, entry.SamplesPerChunk, entry.SampleDescriptionID},
                ",");
}

std::string EntryText(const TimeToSampleTableEntry& entry) {
    return Int(entry.SampleCount) + "," + Int(entry.SampleDuration);
}

std::string EntryText(const CompositionOffsetsTableEntry& entry) {
    return Int(entry.SampleCount) + "," + Int(entry.Offset);
}

// `Table` needs NumberOfEntries() and an indexable Entries(). The EntryText overloads must be
// declared above, because for plain integers a later one would not be found.
template <typename Table>
void RenderEntries(const Page& page, std::string_view title, const Table& table) {
    page.Line("NumberOfEntries: ", Int(table.NumberOfEntries()));
    page.Line(title);
    // Counts the entries actually held, so the index stays in range even if the number printed
    // above differs. 23 entries make rows of 10, 10 and 3.
    page.Rows(table.Entries().size(), kEntriesInRow,
              [&](uint64_t i) { return EntryText(table.Entries()[i]) + "  "; });
}

template <typename Table>
void TableBlock(const Page& outer, std::string_view name, std::string_view title,
                const Table& table) {
    AtomBlock(outer, name, table, [&](const Page& page) { RenderEntries(page, title, table); });
}

void Render(const Page& page, const SampleTableAtom& atom) {
    ContainerBlock(page, "SampleTableAtom", atom, atom.SampleDescriptions, atom.SampleSizes,
                   atom.SampleToChunk, atom.ChunkOffsets, atom.TimeToSample, atom.SyncSamples,
                   atom.CompositionOffsets, atom.SampleDependencies);
}

void Render(const Page& outer, const SampleDescriptionAtom& atom) {
    AtomBlock(outer, "SampleDescriptionAtom", atom, [&](const Page& page) {
        page.Line("NumberOfEntries: ", Int(atom.NumberOfEntries()));
        page.Line("SampleDescriptionTable: ");
        // The entries go through RenderAny, one level below the title line.
        RenderChild(page.Deeper(), atom.Entries);
    });
}

void Render(const Page& outer, const SampleSizeAtom& atom) {
    AtomBlock(outer, "SampleSizeAtom", atom, [&](const Page& page) {
        // This line has to come between the header and the table, which TableBlock has no place
        // for.
        page.Line("SampleSize: ", Int(atom.SampleSize()));
        RenderEntries(page, "SampleSizeTable: ", atom);
    });
}

void Render(const Page& page, const SampleToChunkAtom& atom) {
    TableBlock(page, "SampleToChunkAtom",
               "SampleToChunkTable: (FirstChunk, SamplesPerChunk, SampleDescriptionID)", atom);
}

void Render(const Page& page, const ChunkOffsetAtom& atom) {
    TableBlock(page, "ChunkOffsetAtom", "ChunkOffsetTable: ", atom);
}

void Render(const Page& page, const TimeToSampleAtom& atom) {
    TableBlock(page, "TimeToSampleAtom", "TimeToSampleTable: (Sample Count, Sample Duration)",
               atom);
}

void Render(const Page& page, const CompositionOffsetsAtom& atom) {
    TableBlock(page, "CompositionOffsetsAtom",
               "CompositionOffsetsTable: (Sample Count, Sample Delta)", atom);
}

void Render(const Page& page, const SyncSampleAtom& atom) {
    TableBlock(page, "SyncSampleAtom", "SyncSampleTable: ", atom);
}

void Render(const Page& outer, const SampleDependenciesAtom& atom) {
    AtomBlock(outer, "SampleDependenciesAtom", atom, [&](const Page& page) {
        page.Line("SampleDependenciesTable: (Dependency)");
        page.Rows(atom.Dependencies.size(), kEntriesInRow, [&](uint64_t i) {
            const uint32_t flags = atom.Dependencies[i];
            // A string gets the number padded to ten places plus two spaces; standard output gets
            // it bare with a comma, so 36 reads "36, ". As a uint32_t, `flags` selects the first
            // EntryText.
            return page.IsString() ? EntryText(flags) + "  " : Int(flags) + ", ";
        });
    });
}

}  // namespace

bool RenderTableAtom(const Page& page, const QuickTimeAtom& atom) {
    return RenderAsOneOf<SampleTableAtom, SampleDescriptionAtom, SampleSizeAtom, SampleToChunkAtom,
                         ChunkOffsetAtom, TimeToSampleAtom, CompositionOffsetsAtom, SyncSampleAtom,
                         SampleDependenciesAtom>(atom, [&](const auto& own) { Render(page, own); });
}

}  // namespace ZARN::Movie
