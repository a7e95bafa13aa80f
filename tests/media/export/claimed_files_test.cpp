// Whatever is put at a side path, an export writes only the file that it claimed.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <sys/resource.h>

#include "media/export/finalisation.h"
#include "media/export/side_files.h"
#include "movie/mux/demuxer.h"
#include "movie/mux/muxer.h"
#include "movie/remux/remux.h"
#include "support/files.h"
#include "support/immutable_file.h"
#include "support/removed_when_opened.h"
#include "support/scratch_directory.h"

namespace ZARN {
namespace {

using namespace Testing;
using Movie::operator""_cc;
using Side = SideFiles::Side;
using Use = SideFiles::Use;
namespace fs = std::filesystem;

/// Three sync frames, made up from `seed`.
void WriteVideo(Movie::Muxer muxer, uint8_t seed) {
    const size_t track = muxer.AddTrack(
        Movie::VideoTrackFormat({"avc1"_cc, 64, 48, 30000, 1001, {1, 77, 0, 30, 0xFF, 0xE0, 0}}));
    // Frame i holds 100 bytes of value seed + i, so with seed 1 the third frame is 100 bytes of 3,
    // the content that the tests look for in the finished movie.
    for (int i = 0; i < 3; ++i) {
        muxer.WriteSample(track, Bytes(100, static_cast<uint8_t>(seed + i)), {i * 1001, 1001});
    }
    muxer.Finish();
}

/// The third frame of a movie with one track; nothing for anything else.
std::optional<Bytes> ThirdFrame(const fs::path& path) {
    // A file that cannot be opened or parsed, or that has fewer than three samples, throws; the
    // catch makes that an empty result, so the caller's comparison fails there instead of the
    // exception ending the test.
    try {
        const Movie::Demuxer movie(path);
        if (movie.Tracks().size() != 1) return std::nullopt;
        return movie.ReadSample(movie.Tracks()[0].samples.at(2));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Remuxes the movie side file into the remux side file through duplicates of the claimed
// descriptors, without looking at a path. The && chain stops at the first failure, so the remux
// does not start unless both files were adopted.
bool Remux(SideFiles& files) {
    using namespace Movie;
    FileIO video;
    FileIO output;
    return !Failed(video.Adopt(files.Duplicate(Side::Movie), FileAccess::Read)) &&
           !Failed(output.Adopt(files.Duplicate(Side::Remux), FileAccess::Write)) &&
           !Failed(RemuxMovieFiles(&video, &video, output, {RemuxCarry::Telemetry}, 0, kRemuxToEnd,
                                   {}, 0, RemuxFlags::Unfiltered));
}

/// A free atom that a reader passes over.
const Bytes kSphericalAtoms = {0, 0, 0, 12, 'f', 'r', 'e', 'e', 's', 'p', 'h', 'r'};

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// The bytes of the file at `path`; nothing when there is none.
std::optional<Bytes> ContentsOf(const fs::path& path) {
    return fs::exists(path) ? std::optional(ReadFile(path)) : std::nullopt;
}

/// Whether any program holds the file at `path` locked.
bool IsLocked(const fs::path& path) {
    // Tries to take the lock on a descriptor of its own, so it also sees locks that the test's own
    // SideFiles holds. A file that cannot be opened reads as not locked, which is why callers that
    // expect no lock check its contents as well.
    Platform::File file;
    return !file.Open(path, Platform::File::Mode::Read, Platform::File::Accept::RegularFile) &&
           !file.TryLock();
}

/// What each audio mode does with the side files.
struct Export {
    const char* audio;
    Use movie;
    Use remux;
};
// With AAC the movie file itself is renamed onto the target, and the remux path matters just when
// a leftover lies there. With PCM the movie is the input of a remux, and the remux's output is
// renamed.
constexpr Export kExports[] = {
    {"AAC", Use::Renamed, Use::TakenOver},
    {"PCM", Use::Written, Use::Renamed},
};

// Each case claims, puts a link to precious.mp4 at the claimed path and then writes. A writer that
// opened the path again would follow the link and damage precious.mp4; one that uses the claimed
// descriptor writes to the file now named "claimed".
TEST(ClaimedSideFiles, AreWrittenOnlyThroughTheirClaimsWhateverLiesAtTheirPaths) {
    const struct {
        const char* writer;
        /// Claims and writes what comes before the path is swapped for a link.
        std::function<void(SideFiles&)> prepare;
        const char* swapped;
        std::function<bool(SideFiles&)> write;
        bool isMarked;
    } cases[] = {
        {"muxer",
         [](SideFiles& files) {
             ASSERT_EQ(files.Claim(Use::Renamed, Use::TakenOver), std::error_code());
         },
         "out.mp4.tmp",
         [](SideFiles& files) {
             WriteVideo(Movie::Muxer(files.Duplicate(Side::Movie)), 1);
             return true;
         },
         false},
        {"remux",
         [](SideFiles& files) {
             ASSERT_EQ(files.Claim(Use::Written, Use::Renamed), std::error_code());
             WriteVideo(Movie::Muxer(files.Duplicate(Side::Movie)), 1);
         },
         "out.mp4.remux.tmp", Remux, false},
        {"marking",
         [](SideFiles& files) {
             ASSERT_EQ(files.Claim(Use::Renamed, Use::TakenOver), std::error_code());
             WriteVideo(Movie::Muxer(files.Duplicate(Side::Movie)), 1);
         },
         "out.mp4.tmp",
         [](SideFiles& files) {
             Platform::File movie = files.Duplicate(Side::Movie);
             // If no header can be prepared, nothing is written and the case fails through its
             // false result. Preparing and writing share one duplicate of the claimed descriptor.
             const auto header = PrepareSphericalHeader(movie, kSphericalAtoms);
             return header && WriteSphericalHeader(movie, *header);
         },
         true},
    };
    for (const auto& c : cases) {
        const ScratchDirectory folder;
        // Seed 7 makes the third frame here 100 bytes of 9, so it cannot be taken for the claimed
        // movie's third frame of 3s.
        WriteVideo(Movie::Muxer(folder / "precious.mp4"), 7);
        const Bytes precious = ReadFile(folder / "precious.mp4");
        SideFiles files(folder / "out.mp4");
        c.prepare(files);
        // The claimed file keeps a name of its own, by which it is read afterwards.
        fs::create_hard_link(folder / c.swapped, folder / "claimed");
        // Has to come after the hard link: removing the path then drops one of two names and the
        // claimed file lives on. The link put in its place is relative, so it resolves to
        // precious.mp4 in the same folder.
        fs::remove(folder / c.swapped);
        fs::create_symlink("precious.mp4", folder / c.swapped);

        EXPECT_TRUE(c.write(files)) << c.writer;
        EXPECT_EQ(ReadFile(folder / "precious.mp4"), precious) << c.writer;
        EXPECT_EQ(fs::read_symlink(folder / c.swapped), "precious.mp4") << c.writer;
        EXPECT_EQ(ThirdFrame(folder / "claimed"), Bytes(100, 3)) << c.writer;
        const Bytes bytes = ReadFile(folder / "claimed");
        const bool isMarked = std::search(bytes.begin(), bytes.end(), kSphericalAtoms.begin(),
                                          kSphericalAtoms.end()) != bytes.end();
        EXPECT_EQ(isMarked, c.isMarked) << c.writer;
    }
}

TEST(ClaimedSideFiles, ALeftoverThatIsNotUsedIsHeldUntilTheMovieIsInPlaceAndNoneIsCreated) {
    for (const bool leftover : {false, true}) {
        const ScratchDirectory folder;
        if (leftover) WriteFile(folder / "out.mp4.remux.tmp", Bytes(700, 9));
        SideFiles files(folder / "out.mp4");
        ASSERT_EQ(files.Claim(Use::Renamed, Use::TakenOver), std::error_code());
        EXPECT_EQ(files.IsHeld(Side::Remux), leftover);
        EXPECT_EQ(fs::exists(folder / "out.mp4.remux.tmp"), leftover);
        // Another export whose side file it would be is refused.
        EXPECT_EQ(SideFiles(folder / "out.mp4.remux").AreFree(""), !leftover);

        WriteVideo(Movie::Muxer(files.Duplicate(Side::Movie)), 1);
        EXPECT_EQ(files.MoveOntoTarget(Side::Movie), SideFiles::Move::Durable);
        // One entry left means that the move took the movie's side path away and removed the
        // leftover as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()),
                  1);
        EXPECT_EQ(ThirdFrame(folder / "out.mp4"), Bytes(100, 3));
    }
}

TEST(ClaimedSideFiles, ThatAreRefusedLeaveBothPathsAsTheyWereAndHoldNothing) {
    const Bytes leftover(700, 9);
    for (const Export& e : kExports) {
        // With two audio modes, two sides and three kinds of obstacle, twelve claims are refused.
        // Whichever side is obstructed, the other holds an ordinary leftover that could be
        // claimed, so a claim that was half made must be given back in full.
        for (const Side refused : {Side::Movie, Side::Remux}) {
            for (const std::string kind : {"locked", "hard link", "link"}) {
                SCOPED_TRACE(std::string(e.audio) + ", " + kind + " at " +
                             (refused == Side::Movie ? "the movie's" : "the remux's") + " path");
                const ScratchDirectory folder;
                SideFiles files(folder / "out.mp4");
                const Side other = refused == Side::Movie ? Side::Remux : Side::Movie;
                const fs::path at = files.PathOf(refused);
                WriteFile(files.PathOf(other), leftover);
                WriteFile(folder / "precious.mp4", Bytes{4, 5, 6});
                Platform::File holder;
                if (kind == "locked") {
                    WriteFile(at, Bytes{7});
                    ASSERT_FALSE(holder.Open(at, Platform::File::Mode::Read));
                    ASSERT_TRUE(holder.TryLock());
                }
                if (kind == "hard link") fs::create_hard_link(folder / "precious.mp4", at);
                if (kind == "link") fs::create_symlink("precious.mp4", at);
                const std::set<std::string> names = Names(folder.Path());

                EXPECT_NE(files.Claim(e.movie, e.remux), std::error_code());
                EXPECT_FALSE(files.IsHeld(Side::Movie));
                EXPECT_FALSE(files.IsHeld(Side::Remux));
                EXPECT_EQ(Names(folder.Path()), names);
                EXPECT_EQ(ReadFile(files.PathOf(other)), leftover);
                EXPECT_FALSE(IsLocked(files.PathOf(other)));
                // Both kinds of link lead to this file, so a claim that emptied or wrote what it
                // found would show here.
                EXPECT_EQ(ReadFile(folder / "precious.mp4"), Bytes({4, 5, 6}));
            }
        }
    }
}

TEST(ClaimedSideFiles, ThatGoAwayWhileTheyAreJudgedAreNotMadeByTheJudgement) {
    // A trial watch, made before any case is set up, since without the right to watch opens the
    // removal cannot be timed and the test would prove nothing.
    if (!RemovedWhenOpened(fs::temp_directory_path() / ".").IsWatching()) {
        GTEST_SKIP() << "only a process that may watch opens can time a removal";
    }
    // The movie's leftover, which both audio modes write, goes away between the look at it and the
    // open to write it; the other path then refuses the claim, or lets it be made.
    for (const Export& e : kExports) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(e.audio) + (refused ? ", refused" : ", claimed"));
            const ScratchDirectory folder;
            SideFiles files(folder / "out.mp4");
            WriteFile(files.PathOf(Side::Movie), Bytes(700, 9));
            if (refused) {
                WriteFile(folder / "precious.mp4", Bytes{4, 5, 6});
                fs::create_hard_link(folder / "precious.mp4", files.PathOf(Side::Remux));
            }
            // Has to start after WriteFile, whose own open of the path would otherwise set off the
            // removal, and before Claim, whose open is the one to catch.
            const RemovedWhenOpened removal(files.PathOf(Side::Movie));
            ASSERT_TRUE(removal.IsWatching());

            const std::error_code error = files.Claim(e.movie, e.remux);
            // Without this check the case could pass although the file did not go away during the
            // claim.
            EXPECT_TRUE(removal.WasRemoved());
            if (refused) {
                EXPECT_NE(error, std::error_code());
                EXPECT_FALSE(files.IsHeld(Side::Movie));
                // The movie's path is missing from the list: the leftover was removed by the
                // watch, and the refused claim must not have put an empty file in its place.
                EXPECT_EQ(Names(folder.Path()),
                          (std::set<std::string>{"precious.mp4", "out.mp4.remux.tmp"}));
                continue;
            }
            // Made by the claim alone, empty, and so the export's own, which it removes.
            EXPECT_EQ(error, std::error_code());
            std::set<std::string> made = {"out.mp4.tmp"};
            // A side that is to be renamed is created by the claim when it is missing, one that is
            // taken over is not: PCM gives two names, AAC one.
            if (e.remux != Use::TakenOver) made.insert("out.mp4.remux.tmp");
            EXPECT_EQ(Names(folder.Path()), made);
            EXPECT_EQ(ReadFile(files.PathOf(Side::Movie)), Bytes());
            files.Abandon();
            EXPECT_THAT(Names(folder.Path()), testing::IsEmpty());
        }
    }
}

// Claiming a leftover does not yet change it; Write empties it, and from then on Abandon removes
// it. If Write fails, Abandon has to leave the old bytes in place and unlocked.
TEST(ClaimedSideFiles, ALeftoverBecomesTheExportsOwnOnlyOnceItIsEmptiedForTheFirstWrite) {
    // The movie's side file, which both audio modes write, holds an earlier export's movie.
    const Bytes leftover(700, 9);
    enum class Write { Emptied, NoDescriptorToSpare, MadeImmutable };
    const struct {
        Write write;
        const char* name;
    } writes[] = {
        {Write::Emptied, "emptied"},
        {Write::NoDescriptorToSpare, "no descriptor to spare"},
        {Write::MadeImmutable, "made immutable after the claim"},
    };
    for (const Export& e : kExports) {
        for (const auto& [write, name] : writes) {
            SCOPED_TRACE(std::string(e.audio) + ", " + name);
            const ScratchDirectory folder;
            SideFiles files(folder / "out.mp4");
            WriteFile(files.PathOf(Side::Movie), leftover);
            ASSERT_EQ(files.Claim(e.movie, e.remux), std::error_code());

            std::optional<ImmutableFile> immutable;
            if (write == Write::MadeImmutable) {
                // Done after the claim has succeeded, so that Write and not Claim meets the
                // obstacle.
                immutable.emplace(files.PathOf(Side::Movie));
                if (!immutable->IsImmutable()) continue;  // No file can be made immutable here.
            }
            rlimit limit{};
            ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
            // Lowering the soft limit alone keeps the hard limit, so an unprivileged process may
            // raise it again below. With a soft limit of 0 no new descriptor can be opened, while
            // those already open go on working.
            const rlimit none{0, limit.rlim_max};
            if (write == Write::NoDescriptorToSpare) {
                ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
            }
            const Platform::File written = files.Write(Side::Movie);
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
            // Released before Abandon, so that a leftover that stays was kept on purpose and not
            // because it could not be removed.
            immutable.reset();
            EXPECT_EQ(written.IsOpen(), write == Write::Emptied);

            files.Abandon();
            // What the export began to write is removed; an untouched leftover is let go as it was.
            if (write == Write::Emptied) {
                EXPECT_FALSE(fs::exists(files.PathOf(Side::Movie)));
            } else {
                EXPECT_EQ(ContentsOf(files.PathOf(Side::Movie)), leftover);
                EXPECT_FALSE(IsLocked(files.PathOf(Side::Movie)));
            }
        }
    }
}

/// A move of one side file onto the target, the other being held and of no more use.
struct Move {
    const char* what;
    Side moved;
    Side unused;
};
constexpr Move kMoves[] = {
    {"the movie, over a leftover that it took over", Side::Movie, Side::Remux},
    {"the remux, which has used the movie up", Side::Remux, Side::Movie},
};

/// Holds both side files, with a movie of three frames in the one to be moved.
void Prepare(SideFiles& files, Side moved) {
    if (moved == Side::Movie) {
        // Has to exist before the claim, as TakenOver creates nothing and the side would otherwise
        // not be held.
        WriteFile(files.PathOf(Side::Remux), Bytes(700, 9));
        ASSERT_EQ(files.Claim(Use::Renamed, Use::TakenOver), std::error_code());
    } else {
        ASSERT_EQ(files.Claim(Use::Written, Use::Renamed), std::error_code());
    }
    WriteVideo(Movie::Muxer(files.Duplicate(Side::Movie)), 1);
    if (moved == Side::Remux) {
        ASSERT_TRUE(Remux(files));
    }
}

TEST(ClaimedSideFiles, ThatIsNotMovedNeverKeepsTheMovieFromItsPlaceAndIsLetGo) {
    const bool canBeImmutable = ImmutableFile::IsPossibleIn(fs::temp_directory_path());
    // Declared outside the table because a lambda in it fills this in, and the loop releases it at
    // the end of each case.
    std::optional<ImmutableFile> immutable;
    const struct {
        const char* change;
        /// Changes the unused side file at `path`, and says where what is then there is left.
        std::function<std::optional<fs::path>(const fs::path& path)> make;
        bool makesImmutable = false;
    } changes[] = {
        {"none", [](const fs::path&) { return std::nullopt; }},
        {"removed",
         [](const fs::path& path) {
             fs::remove(path);
             return std::nullopt;
         }},
        {"moved aside",
         [](const fs::path& path) {
             // The claimed file itself lives on under another name, while in the next change a
             // different file has its name. In both cases what is left has to keep its bytes and
             // be unlocked.
             fs::rename(path, path.parent_path() / "aside");
             return path.parent_path() / "aside";
         }},
        {"replaced by another file",
         [](const fs::path& path) {
             fs::remove(path);
             WriteFile(path, Bytes{8, 8});
             return path;
         }},
        {"made so that it cannot be removed",
         [&](const fs::path& path) {
             immutable.emplace(path);
             return path;
         },
         true},
    };
    for (const Move& move : kMoves) {
        for (const auto& c : changes) {
            if (c.makesImmutable && !canBeImmutable) continue;
            SCOPED_TRACE(std::string(move.what) + ", the other " + c.change);
            const ScratchDirectory folder;
            SideFiles files(folder / "out.mp4");
            Prepare(files, move.moved);
            const std::optional<fs::path> left = c.make(files.PathOf(move.unused));
            const std::optional<Bytes> bytes = left ? ContentsOf(*left) : std::nullopt;

            EXPECT_EQ(files.MoveOntoTarget(move.moved), SideFiles::Move::Durable);
            EXPECT_EQ(ThirdFrame(folder / "out.mp4"), Bytes(100, 3));
            std::set<std::string> names = {"out.mp4"};
            // With "none" and "removed" nothing is left, so out.mp4 must be the one name in the
            // folder.
            if (left) {
                names.insert(left->filename().string());
                EXPECT_EQ(ContentsOf(*left), bytes);
                // Nobody's, for the next export to take over.
                EXPECT_FALSE(IsLocked(*left));
            }
            EXPECT_EQ(Names(folder.Path()), names);
            // Has to happen before the folder's destructor runs, as an immutable file cannot be
            // deleted.
            immutable.reset();
        }
    }
    // Comes after the loop, so the eight other cases have run by then.
    if (!canBeImmutable) GTEST_SKIP() << "no file can be made immutable here";
}

TEST(ClaimedSideFiles, ChangeNoNameWhileTheRenameIsRefusedAndMoveOnceItIsAllowed) {
    for (const Move& move : kMoves) {
        SCOPED_TRACE(move.what);
        const ScratchDirectory folder;
        WriteFile(folder / "out.mp4", Bytes{1, 2, 3});
        SideFiles files(folder / "out.mp4");
        Prepare(files, move.moved);
        const Bytes unused = ReadFile(files.PathOf(move.unused));
        // The system refuses to rename over an immutable file, so the first move fails at that
        // step; Release below lifts the obstacle.
        ImmutableFile target(folder / "out.mp4");
        if (!target.IsImmutable()) GTEST_SKIP() << "no file can be made immutable here";

        EXPECT_EQ(files.MoveOntoTarget(move.moved), SideFiles::Move::Failed);
        EXPECT_EQ(Names(folder.Path()),
                  (std::set<std::string>{"out.mp4", "out.mp4.remux.tmp", "out.mp4.tmp"}));
        EXPECT_EQ(ReadFile(folder / "out.mp4"), Bytes({1, 2, 3}));
        EXPECT_EQ(ContentsOf(files.PathOf(move.unused)), unused);
        // Both stay the export's, for the next try.
        EXPECT_TRUE(IsLocked(files.PathOf(Side::Movie)));
        EXPECT_TRUE(IsLocked(files.PathOf(Side::Remux)));

        target.Release();
        EXPECT_EQ(files.MoveOntoTarget(move.moved), SideFiles::Move::Durable);
        EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"out.mp4"});
        EXPECT_EQ(ThirdFrame(folder / "out.mp4"), Bytes(100, 3));
    }
}

}  // namespace
}  // namespace ZARN
