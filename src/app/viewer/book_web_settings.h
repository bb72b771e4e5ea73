// The least a web view showing a Book's content may do: local files reach
// no remote address, no plugins, no windows, clipboard or screen capture
// from scripts, and scripts only where the content needs them.
#pragma once

class QWebEngineSettings;

namespace qz::app {

// `javascript`: the Page runs scripts (a Book's web Pages, whose auto-scroll
// and picture zoom are scripts); opening and closing screens and pages the
// program makes do without.
void lockDownBookWeb(QWebEngineSettings& settings, bool javascript);

}  // namespace qz::app
