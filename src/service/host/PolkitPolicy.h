#pragma once
// The polkit action of the service (org.dovrel.service.manage): its action
// file is written by the service's install into polkit's actions folder and
// removed by its uninstall, so that an administrator can grant the action
// to other users with a polkit rule.
#include "platform/Error.h"

#include <string>

// The action file's text (resources/service/org.dovrel.service.policy).
extern const char kPolkitPolicyText[];

// <folder>/org.dovrel.service.policy, where the folder is
// $DOVREL_POLKIT_ACTIONS_DIR when set and trusted (TrustedEnvironment.h;
// tests), else /usr/share/polkit-1/actions.
std::string PolkitPolicyPath();

// Writes the action file whole (mode 0644, readable by polkit's daemon),
// creating the folder and the missing ones above it with mode 0755, whatever
// the umask.
platform::Error InstallPolkitPolicy();

// Removes the action file; one that is not there is fine.
platform::Error RemovePolkitPolicy();
