#pragma once
// A user text kept untranslated until it is shown: the translation context,
// the source text and its arguments, so a window that keeps one (a failure
// line, a status) shows it again in the language chosen since. A text that
// came from outside (a server's own words) is kept as it is. Plain value,
// safe to copy between threads.
#include <QMetaType>
#include <QString>
#include <QStringList>

class LateText {
public:
    LateText() = default;
    // A text shown as it is in every language.
    LateText(const QString &plain); // NOLINT: a plain text stands wherever a LateText is asked for
    // `source` is a string literal marked for translation under `context`
    // (QT_TRANSLATE_NOOP); its "%1", "%2"… take the arguments in order.
    static LateText translated(const char *context, const char *source, const QStringList &args = {});

    // The text in the language of the moment; empty for an empty text.
    QString text() const;
    bool isEmpty() const { return source_ == nullptr && plain_.isEmpty(); }
    void clear() { *this = LateText(); }
    // Whether the text is the translation of `source` (its arguments aside).
    bool is(const char *source) const;

private:
    const char *context_ = nullptr;
    const char *source_ = nullptr;
    QStringList args_;
    QString plain_;
};

Q_DECLARE_METATYPE(LateText)

// `*out`, when given, becomes `source` translated under `context` when shown
// (a failure's text that the caller may or may not ask for).
void setTranslatedText(LateText *out, const char *context, const char *source);

// Registers the type for queued signals and signal spies, with its
// conversion to the text of the moment (QVariant::toString). Repeatable.
void registerLateTextMetaType();
