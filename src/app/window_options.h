// The software settings that shape the main window itself: its colours,
// which left tabs it shows, the location bar, the toolbar's captions and
// the collector window's text. Applied at start, after the settings window
// and whenever another Book opens (a Book read brings its author's copy).
#pragma once

#include "settings/software_settings.h"

namespace qz::app {

class MainWindow;
class CollectorWindow;

void applyWindowOptions(MainWindow& window, const settings::SoftwareSettings& s,
                        CollectorWindow* collector);

}  // namespace qz::app
