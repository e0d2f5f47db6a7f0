#pragma once
// The box manager's worker tasks and the event the worker posts back.
#include "dovrel/core/base/BaseTask.h"
#include "dovrel/items/layout/LayoutDocuments.h"

#include <QEvent>

#include <string>

// Writes a document.
struct BoxSaveDataTask : BaseTask {
    BoxSaveDataTask(std::string text, std::string path)
        : BaseTask(kSaveDataTask), text(std::move(text)), path(std::move(path))
    {
    }
    std::string text;
    std::string path;
};

// Loads the box position document of a slot.
struct BoxPosUpdateTask : BaseTask {
    explicit BoxPosUpdateTask(std::string path) : BaseTask(kBoxPosUpdateTask), path(std::move(path)) {}
    std::string path;
};

// The positions read by the worker; `useDefaults` when none could be read.
class BoxPosUpdateEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1110);
    // `ownSlot`: `list` is the one stored for the screens now attached (not
    // another layout's taken as a fallback).
    BoxPosUpdateEvent(JSBoxPosList list, bool useDefaults, bool ownSlot = false)
        : QEvent(kType), list(std::move(list)), useDefaults(useDefaults), ownSlot(ownSlot)
    {
    }
    JSBoxPosList list;
    bool useDefaults;
    bool ownSlot;
};
