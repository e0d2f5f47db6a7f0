#pragma once
// The promise of a layout document's reader, judged twice:
// - by the writer: what the reader accepted, written as the program saves it,
//   reads back as the same content. The whole document the writer gives
//   (header and "data") is read again and the two "data" texts the writer
//   gives are compared: the header is made fresh at every save, and the
//   writer's text is the content in one canonical form (member order,
//   numbers), so values are compared, not the input's bytes;
// - by Qt's own JSON reader: where it reads the input too, every value the
//   writer writes that the input holds at the same place with the same type
//   is the input's value (numbers by value, a scale with its fraction,
//   places and sizes by their numbers where the input gave them as whole
//   numbers, lists only when no element was dropped), so a reader that
//   ignores or changes a member is seen even where the loss reads back as
//   itself;
// - by Qt's own JSON writer: the same document written again by Qt (members
//   in another order, no blanks, its own escapes and number forms) is read,
//   never refused, as the same content.
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <string>

namespace dvfuzz {

namespace layoutjudge {

// The numbers of a comma-separated text of whole numbers; false for any other text.
inline bool numbersOf(const QString &text, QVector<int> &out)
{
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        out.append(part.trimmed().toInt(&ok));
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The first place where `written` does not hold what `given` holds, "" when none.
inline QString firstDifference(const QJsonValue &written, const QJsonValue &given, const QString &where)
{
    if (written.type() != given.type()) {
        return QString(); // converted by the reader: no promise on the value
    }
    switch (written.type()) {
    case QJsonValue::Object: {
        const QJsonObject w = written.toObject();
        const QJsonObject g = given.toObject();
        for (auto it = w.begin(); it != w.end(); ++it) {
            if (g.contains(it.key())) {
                const QString found = firstDifference(it.value(), g.value(it.key()), where + '/' + it.key());
                if (!found.isEmpty()) {
                    return found;
                }
            }
        }
        return QString();
    }
    case QJsonValue::Array: {
        const QJsonArray w = written.toArray();
        const QJsonArray g = given.toArray();
        if (w.size() != g.size()) {
            return QString(); // rejected entries dropped: the round trip judges the rest
        }
        for (int i = 0; i < w.size(); ++i) {
            const QString found = firstDifference(w.at(i), g.at(i), where + '/' + QString::number(i));
            if (!found.isEmpty()) {
                return found;
            }
        }
        return QString();
    }
    case QJsonValue::Double: {
        const double g = given.toDouble();
        const bool whole = std::floor(g) == g && std::fabs(g) < 2147483647.0;
        // A whole number is kept as it is; a fraction may be cut to a whole
        // member, but not a scale, which is a fraction by its nature.
        const bool fraction = where.endsWith(QLatin1String("/scale"));
        return (!(whole || fraction) || written.toDouble() == g) ? QString() : where;
    }
    case QJsonValue::String: {
        if (written.toString() == given.toString()) {
            return QString();
        }
        // A place or size ("x,y", "left,top,width,height") is kept when the
        // input gave one as whole numbers; another text there is read as the
        // reader documents (a null rectangle, a lenient number).
        QVector<int> w;
        QVector<int> g;
        if (!numbersOf(written.toString(), w)) {
            return where;
        }
        if (w == QVector<int>{0, 0, 0, 0}) {
            return QString(); // a rectangle the reader does not take (see parseRectText) is kept null
        }
        return (!numbersOf(given.toString(), g) || g.size() != w.size() || w == g) ? QString() : where;
    }
    default:
        return written == given ? QString() : where;
    }
}

} // namespace layoutjudge

template <typename Document>
void checkLayoutRoundTrip(const char *target, const Document &read, const std::string &input)
{
    std::string dataText;
    const std::string whole = read.ToJson(&dataText);
    Document again;
    if (!again.FromJson(whole)) {
        broken(target, "the document written for what was read does not read back");
    }
    std::string againText;
    again.ToJson(&againText);
    if (againText != dataText) {
        broken(target, "what was written reads back as another layout:\n" + dataText + againText);
    }

    QJsonObject given;
    if (!judgedObject(QByteArray::fromStdString(input), given)) {
        return;
    }
    const QJsonDocument written = QJsonDocument::fromJson(QByteArray::fromStdString(dataText));
    const QString where = layoutjudge::firstDifference(written.object(), given.value(QStringLiteral("data")),
                                                       QStringLiteral("data"));
    if (!where.isEmpty()) {
        broken(target, "the writer changed what the document holds at " + where.toStdString() + ":\n" + dataText);
    }

    // Qt keeps texts that are UTF-8 as they are.
    const QByteArray bytes = QByteArray::fromStdString(input);
    if (QString::fromUtf8(bytes).toUtf8() != bytes || !onlyPairedSurrogates(bytes)) {
        return;
    }
    const std::string rewritten = QJsonDocument(given).toJson(QJsonDocument::Compact).toStdString();
    Document fromQt;
    if (!fromQt.FromJson(rewritten)) {
        broken(target, "the document written again by Qt is refused:\n" + rewritten);
    }
    std::string fromQtText;
    fromQt.ToJson(&fromQtText);
    if (QJsonDocument::fromJson(QByteArray::fromStdString(fromQtText)) != written) {
        broken(target, "the document written again by Qt reads as another layout:\n" + dataText + fromQtText);
    }
}

} // namespace dvfuzz
