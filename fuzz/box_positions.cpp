// The box positions document of one screen slot: read, and written back as
// the program saves it, and read again: what was read is what was written.
// The user's mark is judged apart, since the writer leaves out a mark not
// set: where Qt reads the input, a box given "user": true keeps it.
#include "FuzzSupport.h"
#include "LayoutRoundTrip.h"

#include "dovrel/items/layout/LayoutDocuments.h"

#include <QJsonArray>
#include <QJsonObject>

namespace box_positions_target {

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    dvfuzz::ensureCoreApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    JSBoxPosList positions;
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (positions.FromJson(text)) {
        dvfuzz::checkLayoutRoundTrip("box_positions", positions, text);
        QJsonObject given;
        if (!dvfuzz::judgedObject(QByteArray::fromStdString(text), given)) {
            return 0;
        }
        const QJsonArray boxes = given.value(QStringLiteral("data")).toObject().value(QStringLiteral("boxes")).toArray();
        if (boxes.size() != int(positions.boxes.size())) {
            return 0; // entries the reader could not take: the round trip judges the rest
        }
        for (int i = 0; i < boxes.size(); ++i) {
            const QJsonValue mark = boxes.at(i).toObject().value(QStringLiteral("user"));
            if (mark.isBool() && mark.toBool() != positions.boxes[size_t(i)].user) {
                dvfuzz::broken("box_positions", "a box's user mark is misread at " + std::to_string(i));
            }
        }
    }
    return 0;
}

} // namespace box_positions_target
