#pragma once

#include <concepts>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "pipeline/result_code.h"

namespace ZARN {

/// The base of what constructors and set-up code throw; ordinary operations return a `ResultCode`.
/// `what()` is UTF-8.
class Exception : public std::runtime_error {
public:
    Exception(ResultCode code, std::u16string_view message);

    ResultCode GetCode() const { return code; }

private:
    ResultCode code;
};

class FileNotFoundException : public Exception {
public:
    explicit FileNotFoundException(const std::u16string& file);
};

class FileCorruptedException : public Exception {
public:
    explicit FileCorruptedException(const std::u16string& file);
};

class ResourceNotFoundException : public Exception {
public:
    explicit ResourceNotFoundException(const std::u16string& name);
};

class ServiceUnavailableException : public Exception {
public:
    explicit ServiceUnavailableException(const std::u16string& service);
};

class InvalidShaderException : public Exception {
public:
    explicit InvalidShaderException(const std::u16string& name);
};

class InvalidParameterException : public Exception {
public:
    InvalidParameterException(const std::u16string& name, const std::u16string& value);
};

class OutOfMemoryException : public Exception {
public:
    explicit OutOfMemoryException(const std::u16string& kind);
};

/// Runs `action` and returns its result, if it has one, or the code for whatever it throws. Every
/// thread of ours and every exported function does its work inside one of these.
template <std::invocable Action>
ResultCode CatchAsCode(Action&& action) noexcept {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Action>>) {
            action();
            return ResultCode::Success;
        } else {
            return action();
        }
    } catch (const Exception& exception) {
        return exception.GetCode();
    } catch (const std::bad_alloc&) {
        return ResultCode::OutOfMemory;
    } catch (...) {
        return ResultCode::ServiceUnavailable;
    }
}

}  // namespace ZARN
