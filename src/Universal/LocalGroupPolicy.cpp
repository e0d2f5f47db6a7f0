/*
 * Writes policy choices into the group policy object and security switches into the machine
 * registry. Initialize must succeed first: it fills the policy and option tables and opens the
 * group policy object that the setters work on. SetPolicy looks a policy up by its value name, has
 * applyState change the sections its class names, and puts both sections back when a step fails.
 * SetSecPolicy goes from the option table straight to the registry. Both setters end in save,
 * which writes the Machine section and then the User section.
 */
#include "Universal/LocalGroupPolicy.h"

#include "Universal/HResult.h"
#include "platform/registry/GroupPolicy.h"

#include <cstring>

namespace universal {

using platform::GpoSection;
using platform::RegType;

namespace {

// The security options, in table order; of two rows with one value name the first is kept.
struct OptionRow {
    const char *key;
    const char *valueName;
    // SetSecPolicy accepts Dword rows only; rows of another type can be looked up but not
    // switched.
    RegType type;
};

const char *const kRecovery = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Setup\\RecoveryConsole";
const char *const kWinlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const char *const kSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char *const kLsa = "System\\CurrentControlSet\\Control\\Lsa";
const char *const kServer = "System\\CurrentControlSet\\Services\\LanManServer\\Parameters";
const char *const kNetlogon = "System\\CurrentControlSet\\Services\\Netlogon\\Parameters";
constexpr RegType kDw = RegType::Dword;
constexpr RegType kSz = RegType::Sz;
constexpr RegType kMulti = RegType::MultiSz;

// Keys are relative to the local machine hive, which buildSecurityOptions gives every row. Order
// matters where a value name repeats: EnableSecuritySignature stands under LanManServer first and
// under LanmanWorkstation later, so a lookup by that name reaches the LanManServer key.
const OptionRow kOptionRows[] = {
    {kRecovery, "SecurityLevel", kDw},
    {kRecovery, "SetCommand", kDw},
    {kWinlogon, "CachedLogonsCount", kSz},
    {kWinlogon, "ForceUnlockLogon", kDw},
    {kWinlogon, "PasswordExpiryWarning", kDw},
    {kWinlogon, "ScRemoveOption", kSz},
    {kSystem, "ConsentPromptBehaviorAdmin", kDw},
    {kSystem, "ConsentPromptBehaviorEnhancedAdmin", kDw},
    {kSystem, "ConsentPromptBehaviorUser", kDw},
    {kSystem, "DontDisplayLastUserName", kDw},
    {kSystem, "EnableInstallerDetection", kDw},
    {kSystem, "EnableLUA", kDw},
    {kSystem, "EnableSecureUIAPaths", kDw},
    {kSystem, "EnableUIADesktopToggle", kDw},
    {kSystem, "EnableVirtualization", kDw},
    {kSystem, "FilterAdministratorToken", kDw},
    {kSystem, "LegalNoticeCaption", kSz},
    {kSystem, "LegalNoticeText", kMulti},
    {kSystem, "PromptOnSecureDesktop", kDw},
    {kSystem, "ScForceOption", kDw},
    {kSystem, "ShutdownWithoutLogon", kDw},
    {kSystem, "TypeOfAdminApprovalMode", kDw},
    {kSystem, "UndockWithoutLogon", kDw},
    {kSystem, "ValidateAdminCodeSignatures", kDw},
    {"Software\\Policies\\Microsoft\\Windows\\Safer\\CodeIdentifiers", "AuthenticodeEnabled", kDw},
    {kLsa, "AuditBaseObjects", kDw},
    {kLsa, "CrashOnAuditFail", kDw},
    {kLsa, "DisableDomainCreds", kDw},
    {kLsa, "EveryoneIncludesAnonymous", kDw},
    {"System\\CurrentControlSet\\Control\\Lsa\\FIPSAlgorithmPolicy", "Enabled", kDw},
    {kLsa, "ForceGuest", kDw},
    {kLsa, "FullPrivilegeAuditing", RegType::Binary},
    {kLsa, "LimitBlankPasswordUse", kDw},
    {"System\\CurrentControlSet\\Control\\Lsa\\MSV1_0", "NTLMMinClientSec", kDw},
    {"System\\CurrentControlSet\\Control\\Lsa\\MSV1_0", "NTLMMinServerSec", kDw},
    {kLsa, "NoLMHash", kDw},
    {kLsa, "RestrictAnonymous", kDw},
    {kLsa, "RestrictAnonymousSAM", kDw},
    {"System\\CurrentControlSet\\Control\\Print\\Providers\\LanMan Print Services\\Servers", "AddPrinterDrivers", kDw},
    {"System\\CurrentControlSet\\Control\\SecurePipeServers\\Winreg\\AllowedExactPaths", "Machine", kMulti},
    {"System\\CurrentControlSet\\Control\\SecurePipeServers\\Winreg\\AllowedPaths", "Machine", kMulti},
    {"System\\CurrentControlSet\\Control\\Session Manager\\Kernel", "ObCaseInsensitive", kDw},
    {"System\\CurrentControlSet\\Control\\Session Manager\\Memory Management", "ClearPageFileAtShutdown", kDw},
    {"System\\CurrentControlSet\\Control\\Session Manager", "ProtectionMode", kDw},
    {"System\\CurrentControlSet\\Control\\Session Manager\\SubSystems", "optional", kMulti},
    {kServer, "AutoDisconnect", kDw},
    {kServer, "EnableForcedLogOff", kDw},
    {kServer, "EnableSecuritySignature", kDw},
    {kServer, "NullSessionPipes", kMulti},
    {kServer, "RestrictNullSessAccess", kDw},
    {"System\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters", "EnablePlainTextPassword", kDw},
    {"System\\CurrentControlSet\\Services\\LanmanWorkstation\\Parameters", "EnableSecuritySignature", kDw},
    {"System\\CurrentControlSet\\Services\\LDAP", "LDAPClientConfidentiality", kDw},
    {"System\\CurrentControlSet\\Services\\LDAP", "LDAPClientIntegrity", kDw},
    {kNetlogon, "DisablePasswordChange", kDw},
    {kNetlogon, "MaximumPasswordAge", kDw},
    {kNetlogon, "RequireSignOrSeal", kDw},
    {kNetlogon, "RequireStrongKey", kDw},
    {kNetlogon, "SealSecureChannel", kDw},
    {kNetlogon, "SignSecureChannel", kDw},
};

// Without the length test "Use" would equal "User", because strncasecmp compares no more than
// a.size() characters.
bool equalsIgnoringCase(const std::string &a, const char *b)
{
    return a.size() == std::strlen(b) && ::strncasecmp(a.c_str(), b, a.size()) == 0;
}

} // namespace

LocalGroupPolicy::LocalGroupPolicy() = default;

// Defined here because the header only forward-declares platform::GroupPolicy, and deleting it
// through the unique_ptr needs the complete type.
LocalGroupPolicy::~LocalGroupPolicy() = default;

void LocalGroupPolicy::buildSecurityOptions()
{
    securityOptions_.clear();
    for (const OptionRow &row : kOptionRows) {
        // emplace leaves an existing entry alone, which is what keeps the first of two rows with
        // one name; assigning through operator[] would keep the last.
        securityOptions_.emplace(row.valueName,
                                 SecurityOption {platform::Hive::LocalMachine, row.key, row.valueName, row.type});
    }
}

// The tables, gpo_ and initialized_ are set only after the last step that can fail, so a failed
// call leaves the setters refusing work and may be repeated.
long LocalGroupPolicy::Initialize(const std::string &language)
{
    if (initialized_) {
        return kEInvalidArg;
    }
    // This has to precede LoadPolicy, which falls back to localeName_ for files without texts in
    // `language`.
    localeName_ = localeNameFromEnvironment();
    if (localeName_.empty()) {
        return kEFail;
    }
    // Held in a local until everything has succeeded; an early return destroys it and gpo_ stays
    // null.
    auto gpo = std::make_unique<platform::GroupPolicy>();
    const platform::Error err = gpo->open();
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    PolicyMap map;
    const long hr = LoadPolicy(map, language);
    if (failed(hr)) {
        return hr;
    }
    policies_ = std::move(map);
    buildSecurityOptions();
    gpo_ = std::move(gpo);
    initialized_ = true;
    return kSOk;
}

// Removes one value and then the key that held it, if nothing else is left there. A missing key
// counts as success with kSFalse, so SetPolicy goes on to the other section.
long LocalGroupPolicy::SetPolicyNotConfigured(GpoSection root, const std::string &key, const std::string &valueName)
{
    if (!gpo_->keyExists(root, key)) {
        return kSFalse; // nothing to remove
    }
    platform::Error err = gpo_->deleteValue(root, key, valueName);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    std::size_t values = 0, subKeys = 0;
    if ((err = gpo_->queryKey(root, key, values, subKeys)) != platform::kOk) {
        return hresultFromWin32(err);
    }
    // A key that still holds other values or subkeys belongs to other settings as well and must
    // stay.
    if (values == 0 && subKeys == 0) {
        err = gpo_->deleteKey(root, key);
        // A key that is already gone is the wanted result, so the two not-found codes are no
        // failure.
        if (err != platform::kOk && err != platform::kFileNotFound && err != platform::kPathNotFound) {
            return hresultFromWin32(err);
        }
    }
    return kSOk;
}

// Changes one section in memory terms of gpo_ only; the caller saves. SetPolicy has already
// checked that policy.valueName is set, which the dereference below relies on.
long LocalGroupPolicy::applyState(GpoSection root, const Policy &policy, PolicyState state)
{
    const std::string &valueName = *policy.valueName;
    switch (state) {
    case PolicyState::NotConfigured:
        return SetPolicyNotConfigured(root, policy.key, valueName);
    // The definition's own number wins over the default: an enabledValue of 2 writes 2, and
    // without one 1 is written. Disabled works alike with a default of 0.
    case PolicyState::Enabled:
        return hresultFromWin32(gpo_->setValue(root, policy.key, valueName,
                                               platform::RegValue::fromDword(policy.enabledValue.value_or(1))));
    case PolicyState::Disabled:
        return hresultFromWin32(gpo_->setValue(root, policy.key, valueName,
                                               platform::RegValue::fromDword(policy.disabledValue.value_or(0))));
    }
    return kEFail;
}

// Stops at the first section that fails, so User is not saved when Machine could not be.
long LocalGroupPolicy::save()
{
    for (GpoSection section : {GpoSection::Machine, GpoSection::User}) {
        const platform::Error err = gpo_->save(section);
        if (err != platform::kOk) {
            return hresultFromWin32(err);
        }
    }
    return kSOk;
}

// Finds the policy, checks class and state, and only then touches gpo_, so a refused request
// changes nothing.
long LocalGroupPolicy::SetPolicy(const std::string &valueName, PolicyState state)
{
    if (!initialized_ || !gpo_) {
        return kEInvalidArg;
    }
    const Policy *found = nullptr;
    // A linear search in the map's prefix order and then document order; when several policies
    // share a value name, the first one found is used.
    for (const auto &file : policies_) {
        for (const auto &entry : file.second) {
            if (entry.second.valueName && *entry.second.valueName == valueName) {
                found = &entry.second;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    if (!found) {
        return kEFail;
    }
    // Works on a copy, so the user and machine flags set below do not alter the table that
    // policies() hands out.
    Policy policy = *found;
    // "Both" sets both flags; a class that is none of the three words sets neither and is refused
    // below.
    policy.user = equalsIgnoringCase(policy.policyClass, "User") || equalsIgnoringCase(policy.policyClass, "Both");
    policy.machine =
        equalsIgnoringCase(policy.policyClass, "Machine") || equalsIgnoringCase(policy.policyClass, "Both");
    if (!policy.valueName || (!policy.user && !policy.machine)) {
        return kEFail;
    }
    // The enum has a fixed underlying type, so a cast can bring in other numbers, such as 3.
    if (state != PolicyState::NotConfigured && state != PolicyState::Enabled && state != PolicyState::Disabled) {
        return kEFail;
    }
    // A policy of both classes changes in both sections or in neither.
    const std::string userBefore = gpo_->snapshot(GpoSection::User);
    const std::string machineBefore = gpo_->snapshot(GpoSection::Machine);
    long hr = kSOk;
    if (policy.user) {
        hr = applyState(GpoSection::User, policy, state);
    }
    // Machine is tried only after User succeeded or was not asked for; kSFalse from User counts as
    // success.
    if (succeeded(hr) && policy.machine) {
        hr = applyState(GpoSection::Machine, policy, state);
    }
    // Both sections go back to their snapshots even if only one was changed, which spares tracking
    // how far the work got.
    if (failed(hr)) {
        gpo_->restore(GpoSection::User, userBefore);
        gpo_->restore(GpoSection::Machine, machineBefore);
        return hr;
    }
    // The result is that of save, so a kSFalse from removing an absent policy reaches the caller
    // as kSOk.
    return save();
}

// Unlike SetPolicy, this writes to the registry at once and not through gpo_.
long LocalGroupPolicy::SetSecPolicy(const std::string &valueName, bool enable)
{
    if (!initialized_ || !gpo_) {
        return kEInvalidArg;
    }
    const auto it = securityOptions_.find(valueName);
    // An unknown name and an option of another type get the same code: CachedLogonsCount is in the
    // table but is refused as a string value.
    if (it == securityOptions_.end() || it->second.type != RegType::Dword) {
        return kEInvalidArg;
    }
    const SecurityOption &option = it->second;
    const platform::Error err =
        platform::Registry::setDword(option.root, option.key, option.valueName, enable ? 1u : 0u);
    if (err != platform::kOk) {
        return hresultFromWin32(err);
    }
    return save();
}

} // namespace universal
