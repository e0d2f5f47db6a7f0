// The update's transaction record "state.json" as the updater reads it before
// it goes on with, or rolls back, an update: read, written back and read
// again. What it promises: what it wrote reads back as the same record. And
// a record in the documented form as Qt's JSON reader reads it (an object
// whose phase and versions are texts, whose operations are objects of
// texts), the input where it is one and one Qt's writer makes of the fuzz
// bytes, is read, never refused, with those texts.
#include "ByteSource.h"
#include "FuzzSupport.h"
#include "QtJsonJudge.h"

#include "shared/update/settings/UpdateState.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace update_state_target {

namespace {

std::string g_work;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        dvfuzz::broken("update_state", what);
    }
}

bool same(const update_engine::UpdateState &a, const update_engine::UpdateState &b)
{
    if (a.phase != b.phase || a.oldVersion != b.oldVersion || a.newVersion != b.newVersion ||
        a.ops.size() != b.ops.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
        if (a.ops[i].op != b.ops[i].op || a.ops[i].path != b.ops[i].path || a.ops[i].backup != b.ops[i].backup) {
            return false;
        }
    }
    return true;
}


// A text member: its text, the fallback when missing; false for another kind.
bool textOf(const QJsonObject &object, const char *name, const char *fallback, std::string &out)
{
    const QJsonValue value = object.value(QLatin1String(name));
    out = value.isString() ? value.toString().toStdString() : std::string(fallback);
    return value.isString() || value.isUndefined();
}

// The record Qt reads in `root` when it is of the documented form.
bool documentedState(const QJsonObject &root, update_engine::UpdateState &out)
{
    if (!textOf(root, "phase", "idle", out.phase) || !textOf(root, "old_version", "", out.oldVersion) ||
        !textOf(root, "new_version", "", out.newVersion)) {
        return false;
    }
    const QJsonValue ops = root.value(QStringLiteral("ops"));
    if (!ops.isUndefined() && !ops.isArray()) {
        return false;
    }
    for (const QJsonValue &item : ops.toArray()) {
        update_engine::UpdateOp op;
        if (!item.isObject() || !textOf(item.toObject(), "op", "", op.op) ||
            !textOf(item.toObject(), "path", "", op.path) || !textOf(item.toObject(), "backup", "", op.backup)) {
            return false;
        }
        out.ops.push_back(op);
    }
    return true;
}

// A text the judge takes as a record: read, with the texts Qt reads.
void checkDocumented(const QByteArray &text, const char *what)
{
    QJsonObject root;
    update_engine::UpdateState expected;
    if (QString::fromUtf8(text).toUtf8() != text || !dvfuzz::onlyPairedSurrogates(text) ||
        !dvfuzz::judgedObject(text, root) || !documentedState(root, expected) ||
        !dvfuzz::writeFile(update_engine::stateFilePath(g_work), text.toStdString())) {
        return;
    }
    update_engine::UpdateState state;
    std::string error;
    check(update_engine::readUpdateState(g_work, state, error), std::string(what) + " is refused: " + error);
    check(same(state, expected), std::string(what) + " reads otherwise than Qt reads it:\n" + text.toStdString());
}

QByteArray generatedRecord(const std::uint8_t *data, std::size_t size)
{
    static const char *const phases[] = {"idle", "applying", "failed", "done", "rolledback", "Applying "};
    static const char *const kinds[] = {"create", "replace", "delete", "mkdir"};
    dvfuzz::ByteSource bytes(data, size);
    QJsonObject root;
    root.insert(QStringLiteral("phase"), QLatin1String(bytes.pick(phases)));
    root.insert(QStringLiteral("old_version"), QString::fromStdString(bytes.utf8Text(12)));
    root.insert(QStringLiteral("new_version"), QString::fromStdString(bytes.utf8Text(12)));
    QJsonArray ops;
    for (unsigned i = bytes.below(5); i > 0; --i) {
        QJsonObject op;
        op.insert(QStringLiteral("op"), QLatin1String(bytes.pick(kinds)));
        op.insert(QStringLiteral("path"), QString::fromStdString(bytes.utf8Text(16, true)));
        if (bytes.flag()) {
            op.insert(QStringLiteral("backup"), QString::fromStdString(bytes.utf8Text(16, true)));
        }
        ops.append(op);
    }
    root.insert(QStringLiteral("ops"), ops);
    return QJsonDocument(root).toJson(bytes.flag() ? QJsonDocument::Compact : QJsonDocument::Indented);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_work = dvfuzz::privatePath("work");
    dvfuzz::privatePath("work/x");
    const std::string seeds = dvfuzz::seedOutputFolder();
    if (!seeds.empty()) {
        using namespace update_engine;
        UpdateState idle;
        UpdateState applying;
        applying.phase = "applying";
        applying.oldVersion = "3.1.0.20";
        applying.newVersion = "3.2.0.7";
        applying.ops = {{"create", "bin/new tool", ""},
                        {"replace", "dovrel64", "dovrel64"},
                        {"delete", "lib/old.so", "lib/old.so"},
                        {"mkdir", "share/图标", ""}};
        UpdateState failed = applying;
        failed.phase = "failed";
        UpdateState rolledBack;
        rolledBack.phase = "rolledback";
        rolledBack.oldVersion = "3.1.0.20";
        rolledBack.newVersion = "3.2.0.7";
        const std::pair<const char *, UpdateState> states[] = {
            {"idle", idle}, {"applying", applying}, {"failed", failed}, {"rolledback", rolledBack}};
        for (const auto &s : states) {
            std::string error;
            std::string bytes;
            if (!writeUpdateState(g_work, s.second, error) || !dvfuzz::readFileText(stateFilePath(g_work), bytes)) {
                dvfuzz::broken("update_state", "cannot write a seed: " + error);
            }
            dvfuzz::writeSeed(s.first, bytes);
        }
        dvfuzz::seedsWritten();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace update_engine;
    checkDocumented(QByteArray(reinterpret_cast<const char *>(data), int(size)), "a record in the documented form");
    checkDocumented(generatedRecord(data, size), "a record Qt wrote");
    if (!dvfuzz::writeFile(stateFilePath(g_work), data, size)) {
        return 0;
    }
    UpdateState state;
    std::string error;
    if (!readUpdateState(g_work, state, error)) {
        check(!error.empty(), "a refused record without a reason");
        return 0;
    }
    check(writeUpdateState(g_work, state, error), "the record read cannot be written: " + error);
    UpdateState again;
    check(readUpdateState(g_work, again, error), "the record written does not read: " + error);
    check(same(state, again), "the record written reads otherwise");
    return 0;
}

} // namespace update_state_target
