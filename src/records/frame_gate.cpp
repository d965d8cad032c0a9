#include "frame_gate.h"

FrameGate::FrameGate(QQuickItem* parent) : QQuickItem(parent) {}

void FrameGate::setWanted(bool wanted) {
    if (wanted == wanted_) {
        return;
    }
    wanted_ = wanted;
    emit wantedChanged();
    if (wanted_) {
        polish();
    } else {
        setOpen(false);
    }
}

void FrameGate::updatePolish() {
    // Items made here are polished in the same pass, before the frame is synchronised.
    setOpen(wanted_);
}

void FrameGate::setOpen(bool open) {
    if (open == open_) {
        return;
    }
    open_ = open;
    emit openChanged();
}
