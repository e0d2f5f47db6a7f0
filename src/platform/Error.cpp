#include "platform/Error.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error fromErrno(int err)
{
    switch (err) {
    case 0: return kOk;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    case EEXIST:
    case ENOTEMPTY: return kAlreadyExists;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    case EBUSY:
    case ETXTBSY: return kBusy;
    case ETIMEDOUT: return kTimeout;
    case EINVAL:
    case ENAMETOOLONG:
    case EISDIR: return kInvalidParameter;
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
    switch (err) {
    case kOk: return "The operation completed successfully.";
    case kFileNotFound: return "The system cannot find the file specified.";
    case kPathNotFound: return "The system cannot find the path specified.";
    case kAccessDenied: return "Access is denied.";
    case kInvalidData: return "The data is invalid.";
    case kNotSupported: return "The request is not supported.";
    case kInvalidParameter: return "The parameter is incorrect.";
    case kDiskFull: return "There is not enough space on the disk.";
    case kBusy: return "The requested resource is in use.";
    case kAlreadyExists: return "Cannot create a file when that file already exists.";
    case kMoreData: return "More data is available.";
    case kNoMoreItems: return "No more data is available.";
    case kNoAssociation: return "No application is associated with the specified file for this operation.";
    case kNotFound: return "Element not found.";
    case kCancelled: return "The operation was canceled by the user.";
    case kTimeout: return "This operation returned because the timeout period expired.";
    default: return "A device attached to the system is not functioning.";
    }
}

} // namespace platform
