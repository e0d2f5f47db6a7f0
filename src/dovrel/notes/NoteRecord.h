#pragma once
// One sticky note as a plain value: what the note store reads and writes, what
// a note window edits in its own copy and what the note manager keeps for the
// closed notes.
#include <QRect>
#include <QString>

#include <cstdint>
#include <string>

struct NoteRecord {
    // The primary key (UTF-8); empty means the note is not stored.
    std::string note_id;
    QString title;
    // Rich text as HTML; pictures are named by "noteimg:" references.
    QString content;
    // One of the twelve note colours, 0 to 11.
    std::int32_t color_index = 0;
    // Window geometry in desktop-layer coordinates (relative to the top-left
    // corner of the virtual desktop); width or height below 1 means the note
    // has no position yet. A default QRect is (0, 0) with right and bottom -1.
    QRect rect;
    bool is_top = false;
    bool is_locked = false;
    bool is_closed = false;
    bool is_collapsed = false;
    // Unix seconds.
    std::int64_t create_time = 0;
    std::int64_t update_time = 0;
};

// The number of note colours; colour indexes outside 0..kNoteColorCount-1 read as 0.
constexpr int kNoteColorCount = 12;
