/*
 * Holds either a finished string or a translation key with arguments, and looks up the wording
 * only when asked for it. A non-null source_ marks the second kind.
 */
#include "dovrel/core/base/LateText.h"

#include <QCoreApplication>

#include <cstring>

LateText::LateText(const QString &plain) : plain_(plain) {}

LateText LateText::translated(const char *context, const char *source, const QStringList &args)
{
    LateText t;
    t.context_ = context;
    t.source_ = source;
    t.args_ = args;
    return t;
}

QString LateText::text() const
{
    if (source_ == nullptr) {
        return plain_;
    }
    QString out = QCoreApplication::translate(context_, source_);
    // Each round fills the lowest-numbered marker left: "%1 of %2" with 3 and 7 becomes "3 of %2",
    // then "3 of 7".
    for (const QString &arg : args_) {
        out = out.arg(arg);
    }
    return out;
}

bool LateText::is(const char *source) const
{
    return source_ != nullptr && source != nullptr && std::strcmp(source_, source) == 0;
}

void registerLateTextMetaType()
{
    qRegisterMetaType<LateText>("LateText");
    // Qt warns when a converter is registered twice.
    if (!QMetaType::hasRegisteredConverterFunction<LateText, QString>()) {
        QMetaType::registerConverter<LateText, QString>(&LateText::text);
    }
}

void setTranslatedText(LateText *out, const char *context, const char *source)
{
    if (out) {
        *out = LateText::translated(context, source);
    }
}
