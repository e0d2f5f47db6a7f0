#pragma once
// The program's own texts for the error numbers it meets, in Chinese and in
// English, so that a message never puts the system's English text inside a
// Chinese one. Qt-free: the service's log and the desktop's Qt layer read the
// same table, and any other program may.
#include "platform/Error.h"

#include <string>

namespace platform {

enum class MessageLanguage { Chinese, English };

// The language errorMessage(err) answers in: Chinese (the programs' own
// language) until the program sets the one its settings choose. Any thread.
void setMessageLanguage(MessageLanguage language);
MessageLanguage messageLanguage();

// The text for `err` in `language` (a sentence ending with its full stop),
// empty for 0 and for a number the table does not know.
std::string errorMessage(Error err, MessageLanguage language);

// The same in the language set by setMessageLanguage.
std::string errorMessage(Error err);

} // namespace platform
