#pragma once
// What a box tab asks of the box window that holds it: the box's screen scale
// and the notice that the box's content changed (the box manager then
// schedules a save), or a request to save at once. The box window implements it; a tab finds it by walking
// up its parents.
class IBoxListOwner {
public:
    virtual double boxScale() const = 0;
    virtual void boxContentChanged() = 0;
    // Asks the box manager to save content and positions now (queued).
    virtual void boxSaveRequested() {}

protected:
    ~IBoxListOwner() = default;
};
