/*
 * Gives a panel its pale pink fill, with the pattern image over it.
 */
#include "room/panels/RoomLeftPanel.h"

#include "room/views/UIPatternImageView.h"

namespace room {

void RoomLeftPanel::addPatternBackground() {
    setBackgroundColor(ui::Color::RGBA(0.98, 0.91, 0.93, 1));
    AddPatternBackground(this, "fj-bg-7.png");
}

}  // namespace room
