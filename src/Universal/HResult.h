#pragma once
// COM-style status codes returned by the helpers of this folder: 0 or a
// positive value for success, a negative value (an HRESULT) for failure.
#include "platform/Error.h"
#include "platform/Firewall.h"

#include <cstdint>

namespace universal {

constexpr long kSOk = 0;
constexpr long kSFalse = 1;
constexpr long kEFail = long(std::int32_t(0x80004005u));
constexpr long kEAbort = long(std::int32_t(0x80004004u));
constexpr long kEInvalidArg = long(std::int32_t(0x80070057u));
constexpr long kEAccessDenied = long(std::int32_t(0x80070005u));
constexpr long kEFileNotFound = long(std::int32_t(0x80070002u));

inline bool succeeded(long hr) { return hr >= 0; }
inline bool failed(long hr) { return hr < 0; }

// HRESULT_FROM_WIN32: 0 stays 0, any other error number becomes 0x8007xxxx.
inline long hresultFromWin32(platform::Error err)
{
    return long(std::int32_t(platform::hresultFromError(err)));
}

} // namespace universal
