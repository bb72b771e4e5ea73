#include "app/viewer/book_web_settings.h"

#include <QWebEngineSettings>

namespace qz::app {

void lockDownBookWeb(QWebEngineSettings& s, bool javascript) {
    // A Page's own side files load (a guard keeps them below its folders).
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s.setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s.setAttribute(QWebEngineSettings::JavascriptEnabled, javascript);
    s.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s.setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s.setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s.setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s.setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    s.setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    // Addresses for other programs ("mailto:") go out only on a click on
    // their link, never from a script.
    s.setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

}  // namespace qz::app
