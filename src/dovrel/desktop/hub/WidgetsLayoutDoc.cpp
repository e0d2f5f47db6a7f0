#include "dovrel/desktop/hub/WidgetsLayoutDoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

QString widgetEntryKey(const QString &cls, int idx)
{
    return cls + QLatin1Char('#') + QString::number(idx);
}

WidgetsLayoutDoc readWidgetsLayoutDoc(const QByteArray &bytes)
{
    WidgetsLayoutDoc doc;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes);
    if (!parsed.isObject()) {
        return doc;
    }
    doc.valid = true;
    doc.compactText = QString::fromUtf8(parsed.toJson(QJsonDocument::Compact));
    const QJsonArray widgets = parsed.object().value(QStringLiteral("widgets")).toArray();
    doc.hasEntries = !widgets.isEmpty();
    for (const QJsonValue &value : widgets) {
        const QJsonObject entry = value.toObject();
        const QStringList parts =
            entry.value(QStringLiteral("geo")).toString().split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() != 4) {
            continue;
        }
        doc.places.insert(widgetEntryKey(entry.value(QStringLiteral("cls")).toString(),
                                         entry.value(QStringLiteral("idx")).toInt()),
                          QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()));
    }
    return doc;
}
