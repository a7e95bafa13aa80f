/*
 * Gives each kind of failure its result code and a message that names what failed. The derived
 * constructors just build UTF-16 text and hand it to `Exception`, which stores it with the code.
 */
#include "pipeline/exception.h"

#include "platform/os/unicode.h"

namespace ZARN {

// `std::runtime_error` holds narrow text, hence the conversion. It keeps its own copy, so
// `message` may view a temporary string, as it does in the constructors below.
Exception::Exception(ResultCode code, std::u16string_view message)
    : std::runtime_error(ToUtf8(message)), code(code) {}

FileNotFoundException::FileNotFoundException(const std::u16string& file)
    : Exception(ResultCode::FileNotFound, u"File '" + file + u"' Not Found.") {}

FileCorruptedException::FileCorruptedException(const std::u16string& file)
    : Exception(ResultCode::FileCorrupted, u"File '" + file + u"' Is Corrupted.") {}

ResourceNotFoundException::ResourceNotFoundException(const std::u16string& name)
    : Exception(ResultCode::ResourceNotFound, u"Resource '" + name + u"' Note Found.") {}

ServiceUnavailableException::ServiceUnavailableException(const std::u16string& service)
    : Exception(ResultCode::ServiceUnavailable, u"Service '" + service + u"' Is Not Available") {}

InvalidShaderException::InvalidShaderException(const std::u16string& name)
    : Exception(ResultCode::InvalidShader, u"Invalid Shader Asset '" + name) {}

InvalidParameterException::InvalidParameterException(const std::u16string& name,
                                                     const std::u16string& value)
    : Exception(ResultCode::InvalidParameter,
                u"Invalid Parameter '" + name + u"' with value of <" + value + u">") {}

// `kind` names the memory that ran out: `CreateBuffer` passes "GPU", which gives "Out of 'GPU'
// Memory."
OutOfMemoryException::OutOfMemoryException(const std::u16string& kind)
    : Exception(ResultCode::OutOfMemory, u"Out of '" + kind + u"' Memory.") {}

}  // namespace ZARN
