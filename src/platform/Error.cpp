#include "platform/Error.h"

#include "platform/ErrorMessage.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error fromErrno(int err)
{
    switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EXDEV: return kNotSameDevice;
    case EROFS: return kWriteProtect;
    case ETXTBSY: return kSharingViolation;
    case EEXIST: return kAlreadyExists;
    case ENOTEMPTY: return kDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EBUSY: return kBusy;
    case EPIPE: return kBrokenPipe;
    case ETIMEDOUT: return kTimeout;
    case ENAMETOOLONG: return kFilenameTooLong;
    case EFBIG: return kFileTooLarge;
    case EIO: return kIoDevice;
    case ELOOP: return kCantResolveFilename;
    case EISDIR: return kAccessDenied; // a folder where a file is meant refuses the access
    case EINVAL: return kInvalidParameter;
    case ENOSYS:
    case EOPNOTSUPP: return kNotSupported;
    case ECANCELED: return kCancelled;
    case EILSEQ:
    case EBADMSG: return kInvalidData;
    default: return kGeneralFailure;
    }
}

Error lastError()
{
    return fromErrno(errno);
}

std::string errorText(Error err)
{
    if (err == kOk) {
        return "The operation completed successfully.";
    }
    // The English column of the program's own table; a number it does not
    // know reads as the general failure, as the system words it.
    const std::string text = errorMessage(err, MessageLanguage::English);
    return text.empty() ? errorMessage(kGeneralFailure, MessageLanguage::English) : text;
}

} // namespace platform
