#pragma once

#include <string>
#include <vector>

namespace ZARN::Testing {

/// "LD_PRELOAD=..." for a child process into which `library` is to be preloaded: the sanitizers'
/// runtimes that this process runs with, which must come first, and then `library`.
std::string PreloadOf(const std::string& library);

/// `PreloadOf` the library of failing calls, for a child process in which one call to the file
/// system or one thread creation is to fail.
std::string FailingCallsPreload();

/// In a process into which that library is preloaded: arms it with `fault`, "<kind> <n>
/// <fail|kill>" (kind `file` or `thread`), so that the n-th such call from now on fails or ends the
/// process before it is made; any other text only counts the calls. Without the library, nothing
/// happens.
void ArmFailingCalls(const std::string& fault);
void DisarmFailingCalls();
/// The calls of `kind` since the arming; 0 without the library.
unsigned FailingCallsCount(const std::string& kind);
/// Returns once `count` calls of `kind` have been made since the arming, or once the calls are
/// disarmed; at once without the library.
void AwaitFailingCalls(const std::string& kind, unsigned count);
/// What each file call since the arming was made on, in order: "<name> <path>", the path being that
/// of the file that it acts on, or the name that a rename or a link makes, followed by " moov" for
/// a write that begins with a movie's header.
std::vector<std::string> FailingCallsMade();
/// The name of the call that was made to fail, or an empty string.
std::string FailedCall();
/// The name of the thread that made that call, as the system names threads, or an empty string.
std::string FailedCallBy();

}  // namespace ZARN::Testing
