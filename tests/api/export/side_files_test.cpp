// The files that an export keeps beside its target are its own, found in the folder that its start
// found, and a start that is refused leaves none of them behind.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include "exporter.h"
#include "open_count.h"
#include "support/child/child_process.h"
#include "support/files.h"
#include "support/immutable_file.h"
#include "support/playback/playback.h"
#include "support/recorder/recorder.h"
#include "support/scratch_directory.h"

namespace ZARN {
namespace {

using namespace Testing;
using testing::ElementsAre;
namespace fs = std::filesystem;

/// Every name in a folder, with what it is.
std::map<std::string, fs::file_type> Listing(const fs::path& folder = ".") {
    // The map sorts by name, so two listings compare equal whatever order the folder is read in,
    // and tests can match the keys in alphabetical order.
    std::map<std::string, fs::file_type> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // The type is that of the entry itself. A link counts as a link even when it leads
        // nowhere, so a link swapped for a regular file makes two listings differ.
        names[entry.path().filename().string()] = entry.symlink_status().type();
    }
    return names;
}

// Drops the types, for a check in which one of the names may belong to a link or to a regular file
// depending on the case.
std::set<std::string> NamesIn(const std::map<std::string, fs::file_type>& listing) {
    std::set<std::string> names;
    for (const auto& [name, type] : listing) names.insert(name);
    return names;
}

// Gives each test a working folder of its own with a recording of 40 frames, an old movie at the
// target and a bystander, precious.mp4, to which the links made by Make lead. The tests use
// relative names throughout, so they depend on the working folder that is set here.
class ExportSideFiles : public testing::Test {
protected:
    ExportSideFiles() {
        // This has to come first, since the three files below are created by relative names.
        fs::current_path(folder.Path());
        Record("in.mp4", {.faceEdge = 42, .frames = 40, .spatialPcm = true});
        WriteFile("out.mp4", oldMovie);
        WriteFile("precious.mp4", precious);
    }
    // The body runs before the members are destroyed, so the process has left the scratch folder
    // by the time `folder` goes.
    ~ExportSideFiles() override { fs::current_path(previous); }

    // Shows that a failed export changed nothing of value. The type is checked without following
    // links, because a link at the target could lead to the same bytes. Writing through a link or
    // a hard link to precious.mp4 would show in the last check.
    void ExpectOldMovieAndPrecious() const {
        EXPECT_EQ(fs::symlink_status("out.mp4").type(), fs::file_type::regular);
        EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
        EXPECT_EQ(ReadFile("precious.mp4"), precious);
    }

    // Initialised before the constructor's body changes the working folder, so it still names the
    // folder to return to.
    const fs::path previous = fs::current_path();
    const ScratchDirectory folder;
    const Bytes oldMovie = {1, 2, 3};
    const Bytes precious = {4, 5, 6, 7};
};

// Puts a node of the given kind at a path, which must be free for the links and the special nodes.
// A kind that is not listed makes nothing, and the swap test relies on that for its "nothing"
// case. A failed assertion leaves only this function, not the test that called it.
void Make(const std::string& kind, const fs::path& path) {
    if (kind == "link") fs::create_symlink("precious.mp4", path);
    if (kind == "dangling link") fs::create_symlink("nowhere.mp4", path);
    if (kind == "hard link") fs::create_hard_link("precious.mp4", path);
    if (kind == "folder") fs::create_directory(path);
    if (kind == "text file") WriteFile(path, Bytes{'h', 'i', '\n'});
    if (kind == "pipe") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (kind == "device") {  // as /dev/null is
        // Creating a device node needs a privilege on Linux, so the cases with a device fail in a
        // process without it.
        ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    }
    if (kind == "socket") {
        sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
        // The array is zeroed and its last byte is left alone, so the path stays terminated. A
        // path that does not fit would be cut and the socket would appear under another name; the
        // tests pass short relative names.
        path.native().copy(address.sun_path, sizeof address.sun_path - 1);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Closing the listener does not remove the name that the bind created, so the socket node
        // stays in the folder for the export to meet.
        close(listener);
    }
}

/// The outcomes of an export that finished and whose stops all failed.
const auto kFailedStops = testing::AllOf(testing::Contains("error 3"),
                                         testing::Each(testing::AnyOf("finished", "error 3")),
                                         testing::Contains("finished").Times(1));

TEST_F(ExportSideFiles, RefusesToStartOverASidePathThatIsNotARegularFileOfItsOwn) {
    const Bytes leftover(700, 9);
    for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) {
        // A leftover at the other side path, which the start must not have touched either.
        const std::string other =
            side == std::string("out.mp4.tmp") ? "out.mp4.remux.tmp" : "out.mp4.tmp";
        // A dangling link looks like a free path to a check that follows links. A hard link is a
        // regular file by its type, so a check of the type alone would let the export write into
        // precious.mp4.
        for (const std::string kind : {"link", "dangling link", "hard link", "folder", "pipe"}) {
            // An AAC export moves out.mp4.tmp to the target and a PCM export moves
            // out.mp4.remux.tmp. With both settings, each side path is tried as the one that is
            // moved and as the one that is not.
            for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
                Make(kind, side);
                WriteFile(other, leftover);
                const auto before = Listing();
                Exporter host;
                zarn_engine_set_config_target_audio(host.engine, audio);
                EXPECT_THAT(host.Run(), ElementsAre("error 14")) << side << ", " << kind;
                // The listing holds types as well as names, so this also catches a link or a pipe
                // that was replaced by a regular file of the same name.
                EXPECT_EQ(Listing(), before) << side << ", " << kind;
                EXPECT_EQ(ReadFile(other), leftover) << side << ", " << kind;
                ExpectOldMovieAndPrecious();
                // Removes the link itself and not the file it leads to; the folder can be removed
                // this way because it is empty.
                fs::remove(side);
                fs::remove(other);
            }
        }
    }
}

TEST_F(ExportSideFiles, RefusesATargetThatIsNeitherARegularFileNorALink) {
    const struct {
        const char* kind;
        fs::file_type type;
        const char* outcome;
    } cases[] = {
        {"device", fs::file_type::character, "error 14"},
        {"pipe", fs::file_type::fifo, "error 14"},
        {"socket", fs::file_type::socket, "error 14"},
        {"folder", fs::file_type::directory, "error 14"},
        {"link", fs::file_type::regular, "finished"},  // replaced by the movie
    };
    for (const auto& c : cases) {
        // Removing a name that does not exist is no error, so this works in the first round and
        // after the removal that ends each round.
        fs::remove("out.mp4");
        Make(c.kind, "out.mp4");
        const auto before = Listing();
        for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
            Exporter host;
            zarn_engine_set_config_target_audio(host.engine, audio);
            EXPECT_THAT(host.Run(), ElementsAre(c.outcome)) << c.kind;
            // The type of the name itself is read, so for the link case "regular" means that the
            // link is gone and the movie stands in its place, while precious.mp4 kept its bytes.
            EXPECT_EQ(fs::symlink_status("out.mp4").type(), c.type) << c.kind;
            EXPECT_EQ(ReadFile("precious.mp4"), precious) << c.kind;
        }
        // The link case is left out because its successful export turns the entry from a link into
        // a regular file, which makes the listing differ.
        if (c.type != fs::file_type::regular) {
            EXPECT_EQ(Listing(), before) << c.kind;
        }
        fs::remove("out.mp4");
    }
}

// The export starts with names that lead into x, then the working folder or the name of x changes.
// Folder y holds decoys under the same names, so a path that is resolved again after the start
// would hit them and leave a trace there.
TEST_F(ExportSideFiles, CompletesTheMovieInTheFolderThatItsStartFound) {
    const fs::path scratch = fs::current_path();
    // With one name absolute, only the other depends on the working folder, so a failing case
    // tells whether the source or the target was looked up again.
    const std::u16string inX = (scratch / "x/in.mp4").u16string();
    const std::u16string outX = (scratch / "x/out.mp4").u16string();
    Record("short.mp4", {.faceEdge = 42, .frames = 12, .spatialPcm = true});
    const Bytes stranger = {8, 8};
    // Works from x, where the cases that use it start, because x and y lie side by side.
    const auto intoY = [] { fs::current_path("../y"); };
    const struct {
        const char* change;
        const char* startIn;  ///< The working folder at the start.
        std::u16string source;
        std::u16string target;
        std::function<void()> make;
        bool atOnce;  ///< Whether the change comes as soon as the start returns, or at the end.
    } cases[] = {
        {"the working folder changed", "x", u"in.mp4", u"out.mp4", intoY, false},
        {"the working folder changed at once, for the target", "x", inX, u"out.mp4", intoY, true},
        {"the working folder changed at once, for the source", "x", u"in.mp4", outX, intoY, true},
        {"the working folder changed at once, for both", "x", u"in.mp4", u"out.mp4", intoY, true},
        {"the folder moved", "y", u"../x/in.mp4", u"../x/out.mp4",
         [] { fs::rename("../x", "../moved"); }, false},
    };
    for (const auto& c : cases) {
        for (const uint32_t audio : {ZARN_AUDIO_AAC, ZARN_AUDIO_PCM}) {
            // Y holds what a look-up there would take for the export's files and its recording.
            for (const char* folder : {"x", "y"}) {
                fs::create_directory(scratch / folder);
                WriteFile(scratch / folder / "out.mp4", oldMovie);
            }
            fs::copy_file(scratch / "in.mp4", scratch / "x/in.mp4");
            // The decoy recording has 12 frames and the real one 40, so the frame count of the
            // finished movie tells which of them was read.
            fs::copy_file(scratch / "short.mp4", scratch / "y/in.mp4");
            WriteFile(scratch / "y/out.mp4.tmp", stranger);
            WriteFile(scratch / "y/out.mp4.remux.tmp", stranger);
            // Taken once the decoys are in place and before the export starts, so any name that
            // appears in y or vanishes from it is the export's doing.
            const auto inY = Listing(scratch / "y");
            fs::current_path(scratch / c.startIn);

            Exporter host;
            zarn_engine_set_config_input_filepath(host.engine, c.source.c_str());
            zarn_engine_set_config_target_filepath(host.engine, c.target.c_str());
            zarn_engine_set_config_target_audio(host.engine, audio);
            zarn_engine_start(host.engine);
            // A change at once comes while the export may still be at work; the other changes wait
            // for "end", so that only the stop runs after them.
            if (c.atOnce) c.make();
            EXPECT_TRUE(host.steps.WaitFor("end"));
            if (!c.atOnce) c.make();
            EXPECT_EQ(host.Stop(), kFinished) << c.change;

            // The checks and removals below use names relative to the scratch folder, and the
            // process may be in x or y at this point.
            fs::current_path(scratch);
            // Only the case that moves the folder creates "moved". It is removed at the end of
            // each round, so its presence always belongs to the current one.
            const fs::path completed = fs::exists("moved") ? "moved" : "x";
            EXPECT_EQ(Listing("y"), inY) << c.change;
            EXPECT_EQ(ReadFile("y/out.mp4"), oldMovie) << c.change;
            EXPECT_EQ(ReadFile("y/out.mp4.tmp"), stranger) << c.change;
            EXPECT_EQ(ReadFile("y/out.mp4.remux.tmp"), stranger) << c.change;
            // Exactly these two names may remain, so both side files must be gone from the folder
            // that the start found.
            EXPECT_THAT(Listing(completed),
                        ElementsAre(testing::Key("in.mp4"), testing::Key("out.mp4")))
                << c.change;
            ASSERT_NE(ReadFile(completed / "out.mp4"), oldMovie) << c.change;
            EXPECT_EQ(DecodeMovie(completed / "out.mp4").size(), 40U) << c.change;
            // Both folders have to go before the next round, because copy_file throws when its
            // destination exists.
            fs::remove_all(completed);
            fs::remove_all("y");
        }
    }
}

// The side file that would become the target is swapped after the frames are done and before the
// stop. The stop must then fail, leave the target alone, and neither move nor delete the file that
// took the place of its own.
TEST_F(ExportSideFiles, RenamesOrRemovesNothingWhenTheSideFileThatItMovesWasSwappedBeforeTheStop) {
    const struct {
        const char* side;
        uint32_t audio;
    } sides[] = {
        {"out.mp4.tmp", ZARN_AUDIO_AAC},
        {"out.mp4.remux.tmp", ZARN_AUDIO_PCM},
    };
    for (const auto& s : sides) {
        for (const std::string swap : {"nothing", "link", "text file"}) {
            Exporter host;
            zarn_engine_set_config_target_audio(host.engine, s.audio);
            zarn_engine_start(host.engine);
            ASSERT_TRUE(host.steps.WaitFor("end"));
            fs::remove(s.side);
            Make(swap, s.side);
            // With nothing put in its place the type is "not found", so the comparison after the
            // stop also shows that the side file was not created again.
            const fs::file_type swapped = fs::symlink_status(s.side).type();
            const Bytes text = swap == "text file" ? ReadFile(s.side) : Bytes();

            EXPECT_THAT(host.Stop(), kFailedStops) << s.side << ", " << swap;
            ExpectOldMovieAndPrecious();
            EXPECT_EQ(fs::symlink_status(s.side).type(), swapped) << s.side << ", " << swap;
            if (swap == "link") {
                // The type alone would not tell this link from one that leads elsewhere.
                EXPECT_EQ(fs::read_symlink(s.side), "precious.mp4");
            }
            if (swap == "text file") {
                EXPECT_EQ(ReadFile(s.side), text);
            }
            // The failed PCM export can leave the movie without its sound as well, so both side
            // paths are cleared before the next round.
            for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) fs::remove(side);
        }
    }
}

TEST_F(ExportSideFiles, CompletesTheMovieWhateverBecameOfTheSideFileThatItDoesNotMove) {
    const Bytes leftover(700, 9);
    const bool canBeImmutable = ImmutableFile::IsPossibleIn(".");
    // Declared outside the table because one of its functions fills it by reference, and the file
    // has to stay immutable until the checks after the stop are done.
    std::optional<ImmutableFile> immutable;
    const struct {
        const char* exporter;
        uint32_t codec, audio;
        const char* unused;
    } exports[] = {
        // A leftover that the start took over.
        {"AAC", ZARN_CODEC_H264, ZARN_AUDIO_AAC, "out.mp4.remux.tmp"},
        {"ODHD", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC, "out.mp4.remux.tmp"},
        // The movie without its sound, which the remux uses up.
        {"PCM", ZARN_CODEC_H264, ZARN_AUDIO_PCM, "out.mp4.tmp"},
    };
    const struct {
        const char* change;
        /// Changes the side file at `side`, and says what is left in its stead beside the target.
        std::function<std::optional<fs::path>(const char* side)> make;
        /// Whether it is made immutable, so that it cannot be written either: the movie without
        /// its sound is written until the stop has finished it.
        bool makesImmutable = false;
    } changes[] = {
        {"removed",
         [](const char* side) {
             fs::remove(side);
             return std::nullopt;
         }},
        {"moved aside",
         [](const char* side) {
             fs::rename(side, "aside");
             return "aside";
         }},
        {"replaced by a text file",
         [](const char* side) {
             fs::remove(side);
             Make("text file", side);
             return side;
         }},
        {"replaced by a link",
         [](const char* side) {
             fs::remove(side);
             Make("link", side);
             return side;
         }},
        {"made so that it cannot be removed",
         [&](const char* side) {
             immutable.emplace(side);
             return side;
         },
         true},
    };
    for (const auto& e : exports) {
        for (const auto& c : changes) {
            if (c.makesImmutable && (e.audio == ZARN_AUDIO_PCM || !canBeImmutable)) continue;
            SCOPED_TRACE(std::string(e.exporter) + ", " + e.unused + " " + c.change);
            // An AAC export does not create the remux side file, so there has to be a leftover to
            // change. A PCM export makes its out.mp4.tmp itself.
            if (e.audio != ZARN_AUDIO_PCM) WriteFile(e.unused, leftover);
            Exporter host(e.codec);
            zarn_engine_set_config_target_audio(host.engine, e.audio);
            zarn_engine_start(host.engine);
            ASSERT_TRUE(host.steps.WaitFor("end"));
            const std::optional<fs::path> left = c.make(e.unused);
            // The movie without its sound, moved aside, is still the one that the stop finishes.
            const bool isOwnMovie = e.audio == ZARN_AUDIO_PCM && left == "aside";
            // The stop still writes to the export's own movie, so its bytes may change and it is
            // decoded afterwards instead. Anything else must keep these bytes; for a link they are
            // those of precious.mp4.
            const Bytes before = left && !isOwnMovie ? ReadFile(*left) : Bytes();

            EXPECT_EQ(host.Stop(), kFinished);
            EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
            if (e.audio == ZARN_AUDIO_PCM) {
                EXPECT_EQ(BytesOfSpatialSound("out.mp4"), BytesOfSpatialSound("in.mp4"));
            }
            std::set<std::string> names = {"in.mp4", "out.mp4", "precious.mp4"};
            if (left) {
                names.insert(left->string());
                if (isOwnMovie) {
                    EXPECT_EQ(DecodeMovie(*left).size(), 40U);
                } else {
                    EXPECT_EQ(ReadFile(*left), before);
                }
            }
            // Only names are compared, since what is left at the side path is a link in one case
            // and a regular file in others.
            EXPECT_EQ(NamesIn(Listing()), names);
            EXPECT_EQ(ReadFile("precious.mp4"), precious);
            // An immutable file cannot be removed, so it has to be released before the removal
            // below.
            immutable.reset();
            if (left) fs::remove(*left);
        }
    }
    // Comes last because it ends the test: the other changes have been checked by then, and the
    // skip reports only that the immutable case did not run.
    if (!canBeImmutable) GTEST_SKIP() << "no file can be made immutable here";
}

// Tells the file that was opened from the name it had. A rename gives the name in.mp4 to another
// file and leaves the opened one intact, so the export completes with the old sound. Writing over
// it changes the opened file itself, and the stop has to fail.
TEST_F(ExportSideFiles, TakesTheSoundFromTheRecordingThatItsStartOpened) {
    Record("short.mp4", {.faceEdge = 42, .frames = 12, .spatialPcm = true});
    const Bytes recording = ReadFile("in.mp4");
    const uint64_t sound = BytesOfSpatialSound("in.mp4");
    const struct {
        const char* replacement;
        std::function<void()> replace;
        bool completes;
    } cases[] = {
        {"renamed onto it",
         [] {
             // Renames a copy, so that short.mp4 is still there for the second case.
             fs::copy_file("short.mp4", "other.mp4");
             fs::rename("other.mp4", "in.mp4");
         },
         true},
        {"written over it", [] { WriteFile("in.mp4", ReadFile("short.mp4")); }, false},
    };
    for (const auto& c : cases) {
        // The case before may have left the short recording under this name. The sound to compare
        // with was measured before any replacement.
        WriteFile("in.mp4", recording);
        Exporter host;
        zarn_engine_set_config_target_audio(host.engine, ZARN_AUDIO_PCM);
        zarn_engine_start(host.engine);
        ASSERT_TRUE(host.steps.WaitFor("end"));
        c.replace();
        const std::vector<std::string> outcomes = host.Stop();
        if (c.completes) {
            EXPECT_EQ(outcomes, kFinished) << c.replacement;
            EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U) << c.replacement;
            EXPECT_EQ(BytesOfSpatialSound("out.mp4"), sound) << c.replacement;
        } else {
            EXPECT_THAT(outcomes, kFailedStops) << c.replacement;
            ExpectOldMovieAndPrecious();
            // After the failed stop the movie without its sound is still complete beside the
            // target, with all of its 40 frames.
            EXPECT_EQ(DecodeMovie("out.mp4.tmp").size(), 40U) << c.replacement;
        }
        // The case that completes has replaced the old movie, which the next case expects to find
        // untouched.
        WriteFile("out.mp4", oldMovie);
        for (const char* side : {"out.mp4.tmp", "out.mp4.remux.tmp"}) fs::remove(side);
    }
}

TEST_F(ExportSideFiles, TakesOverTheLeftoversThatNobodyHoldsAndLeavesOnlyTheTarget) {
    Record("silent.mp4", {.faceEdge = 42, .frames = 40});
    const Bytes partial(700, 9);
    // A leftover that is a complete movie in itself, unlike the 700 equal bytes of the partial
    // one.
    const Bytes whole = ReadFile("in.mp4");
    const struct {
        const char* exporter;
        uint32_t codec, audio;
        const char16_t* source;
    } exports[] = {
        {"AAC", ZARN_CODEC_H264, ZARN_AUDIO_AAC, u"in.mp4"},
        {"ODHD", ZARN_CODEC_ODHD, ZARN_AUDIO_AAC, u"in.mp4"},
        {"PCM", ZARN_CODEC_H264, ZARN_AUDIO_PCM, u"in.mp4"},
        {"PCM without spatial sound", ZARN_CODEC_H264, ZARN_AUDIO_PCM, u"silent.mp4"},
    };
    for (const auto& e : exports) {
        for (const std::vector<const char*>& sides : {std::vector{"out.mp4.tmp"},
                                                      {"out.mp4.remux.tmp"},
                                                      {"out.mp4.tmp", "out.mp4.remux.tmp"}}) {
            for (const Bytes* leftover : {&partial, &whole}) {
                const std::string what = std::string(e.exporter) + ", " + sides.back() + ", " +
                                         std::to_string(leftover->size()) + " bytes";
                for (const char* side : sides) WriteFile(side, *leftover);
                Exporter host(e.codec);
                zarn_engine_set_config_input_filepath(host.engine, e.source);
                zarn_engine_set_config_target_audio(host.engine, e.audio);
                EXPECT_EQ(host.Run(), kFinished) << what;
                EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U) << what;
                // The match is exact, so a leftover must be gone even where the export had no use
                // for that side path.
                EXPECT_THAT(Listing(),
                            ElementsAre(testing::Key("in.mp4"), testing::Key("out.mp4"),
                                        testing::Key("precious.mp4"), testing::Key("silent.mp4")))
                    << what;
                EXPECT_EQ(ReadFile("precious.mp4"), precious);
            }
        }
    }
}

/// A program that holds a lock on a file, as the tool `flock` takes it, until it is destroyed.
class LockingProgram {
public:
    // The shell opens the file as descriptor 9, locks that descriptor, reports it and then stays
    // in `cat` until its input closes. `kind` is "-s" for a shared or "-x" for an exclusive lock.
    // The path goes into the command as it is, so it must be a plain word to the shell.
    LockingProgram(const char* path, const char* kind)
        : child({.program = "/bin/sh",
                 .arguments = {"-c", std::string("exec 9<") + path + " && flock " + kind +
                                         " 9 && echo locked && cat"},
                 .input = true,
                 .output = STDOUT_FILENO}) {
        // Waits for the report, so the lock is held when the constructor returns. The line and its
        // terminator take 8 of the 16 bytes.
        char line[16] = {};
        EXPECT_TRUE(std::fgets(line, sizeof line, child.Output()));
        EXPECT_STREQ(line, "locked\n");
    }
    // Closing the input ends `cat` and with it the shell, whose exit closes descriptor 9 and so
    // releases the lock. The output is read to its end before the wait, and the lock is gone once
    // the wait returns.
    ~LockingProgram() {
        child.CloseInput();
        for (char line[16]; std::fgets(line, sizeof line, child.Output());) {
        }
        EXPECT_TRUE(child.Wait().succeeded);
    }

    LockingProgram(const LockingProgram&) = delete;
    LockingProgram& operator=(const LockingProgram&) = delete;

private:
    ChildProcess child;
};

// Such locks are advisory: the system would let the export replace the file, so the export has to
// look for them itself. A shared lock counts as much as an exclusive one.
TEST_F(ExportSideFiles, RefusesToStartWhileAnyProgramHoldsTheTargetLocked) {
    for (const char* kind : {"-s", "-x"}) {
        // Built in place because the class can be neither copied nor moved.
        std::optional<LockingProgram> locker(std::in_place, "out.mp4", kind);
        const auto before = Listing();
        EXPECT_THAT(Exporter().Run(), ElementsAre("error 14")) << kind;
        EXPECT_EQ(Listing(), before) << kind;
        ExpectOldMovieAndPrecious();
        locker.reset();
        EXPECT_EQ(Exporter().Run(), kFinished) << kind;
        // The export that was let through replaced the old movie, which the next round compares
        // with again.
        WriteFile("out.mp4", oldMovie);
    }
}

// Describes the node itself without following a link or opening it. If the call fails, the failure
// is recorded and the result is all zeros.
struct stat NodeAt(const char* path) {
    struct stat node = {};
    EXPECT_EQ(lstat(path, &node), 0) << path;
    return node;
}

// Each case blocks the last step of a finished export, checks that the failed stop changed no
// name, then lifts the obstacle and stops again. The second stop must complete the same export, so
// the first one must have kept all that it needs.
TEST_F(ExportSideFiles, ChangesNoNameWhereTheMovieCannotBePlacedAndCompletesItOnceItCan) {
    std::optional<LockingProgram> locker;
    const bool canBeImmutable = ImmutableFile::IsPossibleIn(".");
    std::optional<ImmutableFile> immutable;
    // The side file that becomes the target under each audio setting.
    const auto sideOf = [](uint32_t audio) {
        return audio == ZARN_AUDIO_PCM ? "out.mp4.remux.tmp" : "out.mp4.tmp";
    };
    const auto nodeAtTheTarget = [](const char* kind) {
        // Captures `kind` by value, because the function that is returned runs after this call has
        // ended.
        return [kind](uint32_t) {
            fs::remove("out.mp4");
            Make(kind, "out.mp4");
        };
    };
    const auto removeTheNode = [](uint32_t) { fs::remove("out.mp4"); };
    const struct {
        const char* refusal;
        std::function<void(uint32_t audio)> refuse;
        std::function<void(uint32_t audio)> allow;
        bool makesImmutable = false;
    } cases[] = {
        {"a device at the target", nodeAtTheTarget("device"), removeTheNode},
        {"a pipe at the target", nodeAtTheTarget("pipe"), removeTheNode},
        {"a socket at the target", nodeAtTheTarget("socket"), removeTheNode},
        {"an exclusive lock on the target", [&](uint32_t) { locker.emplace("out.mp4", "-x"); },
         [&](uint32_t) { locker.reset(); }},
        {"a shared lock on the target", [&](uint32_t) { locker.emplace("out.mp4", "-s"); },
         [&](uint32_t) { locker.reset(); }},
        {"another file at the side path",
         [&](uint32_t audio) {
             // The second name keeps the export's own file alive while a stranger takes its path.
             // Renaming it back later restores that same file and not a copy, and replaces the
             // stranger in one step.
             fs::create_hard_link(sideOf(audio), "kept");
             fs::remove(sideOf(audio));
             Make("text file", sideOf(audio));
         },
         [&](uint32_t audio) { fs::rename("kept", sideOf(audio)); }},
        // The rename itself fails.
        {"an old target that cannot be replaced", [&](uint32_t) { immutable.emplace("out.mp4"); },
         [&](uint32_t) { immutable.reset(); }, true},
    };
    const struct {
        const char* exporter;
        uint32_t audio;
        /// Whether an earlier export left a remux side file, which this one takes over.
        bool leftover;
    } exports[] = {
        {"AAC", ZARN_AUDIO_AAC, false},
        {"AAC over a leftover", ZARN_AUDIO_AAC, true},
        {"PCM", ZARN_AUDIO_PCM, false},
    };
    for (const auto& c : cases) {
        if (c.makesImmutable && !canBeImmutable) continue;
        for (const auto& [exporter, audio, leftover] : exports) {
            SCOPED_TRACE(std::string(c.refusal) + ", " + exporter);
            WriteFile("out.mp4", oldMovie);
            if (leftover) WriteFile("out.mp4.remux.tmp", Bytes(700, 9));
            Exporter host;
            zarn_engine_set_config_target_audio(host.engine, audio);
            zarn_engine_start(host.engine);
            ASSERT_TRUE(host.steps.WaitFor("end"));
            c.refuse(audio);
            // The state is recorded after the obstacle is in place, so the obstacle's own names,
            // "kept" among them, count as unchanged.
            const auto before = Listing();
            const struct stat node = NodeAt("out.mp4");
            OpenCount opens("out.mp4");

            zarn_engine_stop(host.engine);
            // The first "end" came before the obstacle was set up, so the second one belongs to
            // this stop. Waiting for it lets the test examine the folder between the failed stop
            // and the next.
            ASSERT_TRUE(host.steps.WaitFor("end", 2));
            EXPECT_THAT(host.Outcomes(), ElementsAre("finished", "error 3"));
            EXPECT_EQ(Listing(), before);
            // The same inode means that the target was not replaced by another node of the same
            // type.
            EXPECT_EQ(NodeAt("out.mp4").st_ino, node.st_ino);
            if (S_ISREG(node.st_mode)) {
                EXPECT_EQ(ReadFile("out.mp4"), oldMovie);
            } else {
                // Opening a device or a pipe can act on whatever is behind it or block, so the
                // refusal has to come from looking at the node without opening it.
                EXPECT_EQ(opens.Count(), 0);
            }
            // Nothing beside the target is removed before the movie is in place.
            if (leftover) {
                EXPECT_EQ(ReadFile("out.mp4.remux.tmp"), Bytes(700, 9));
            }
            if (audio == ZARN_AUDIO_PCM) {
                EXPECT_EQ(DecodeMovie("out.mp4.tmp").size(), 40U);
            }

            c.allow(audio);
            // The list still holds the one failure from before, so the stop that succeeds adds no
            // outcome of its own.
            EXPECT_THAT(host.Stop(), ElementsAre("finished", "error 3"));
            EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
            EXPECT_THAT(Listing(), ElementsAre(testing::Key("in.mp4"), testing::Key("out.mp4"),
                                               testing::Key("precious.mp4")));
            if (audio == ZARN_AUDIO_PCM) {
                EXPECT_EQ(BytesOfSpatialSound("out.mp4"), BytesOfSpatialSound("in.mp4"));
            }
        }
    }
    if (!canBeImmutable) GTEST_SKIP() << "no file can be made immutable here";
}

TEST_F(ExportSideFiles, LeavesNothingAfterARefusedStartSoThatAnotherEngineCanExport) {
    const struct {
        uint32_t codec, width, height, end;
        const char* failure;
    } cases[] = {
        {ZARN_CODEC_H264, 5760, 2880, UINT32_MAX, "error 5"},
        {ZARN_CODEC_HEVC, 16384, 8192, UINT32_MAX, "error 5"},
        {ZARN_CODEC_ODHD, 16640, 128, UINT32_MAX, "error 5"},
        {3, 256, 128, UINT32_MAX, "error 32769"},    // no such codec
        {ZARN_CODEC_H264, 256, 128, 0, "error 15"},  // an empty time range
    };
    for (const auto& c : cases) {
        WriteFile("out.mp4", oldMovie);
        const auto before = Listing();
        // This engine stays alive and is not stopped until the other has exported to the same
        // target, so whatever it still held after its refusal would get in the way of the second
        // export.
        Exporter<0> refused(c.codec);
        zarn_engine_set_config_target_resolution(refused.engine, c.width, c.height);
        zarn_engine_set_config_timerange(refused.engine, 0, c.end);
        zarn_engine_start(refused.engine);
        ASSERT_TRUE(refused.steps.WaitFor("end"));
        EXPECT_EQ(Listing(), before) << c.failure;
        ExpectOldMovieAndPrecious();

        Exporter<1> next;
        EXPECT_EQ(next.Run(), kFinished) << c.failure;
        EXPECT_EQ(DecodeMovie("out.mp4").size(), 40U);
        // Read only after the other export has completed: stopping a refused export adds nothing
        // to the failure that its start reported.
        EXPECT_THAT(refused.Stop(), ElementsAre(c.failure));
    }
}

}  // namespace
}  // namespace ZARN
