// The page-turning book window: two pages side by side that turn with a
// short animation. A turn draws only the spread it reveals, into a picture
// off screen; the 14 animation frames then compose still pictures (the
// spread left and the spread revealed), so no page is laid out or decoded
// while the page moves. Turning straight back reuses the spread it left.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "book/page_turning.h"
#include "settings/turning_settings.h"

class QLineEdit;
class QSlider;
class QTextDocument;
class QToolButton;

namespace qz::app {

// The choices the window starts with.
struct TurningOptions {
    // "翻页设置": the user's own in a preview, the Book's copies while it
    // is read.
    settings::TurningSettings turning;
    QSize area{1200, 800};     // the book area when the settings give no size
    bool hideToolBar = false;  // the Book's "23.不显示图标栏", while it is read
    QColor background = QColor(0xF4, 0xEE, 0xDF);
    // The folder of the text pages' background pictures ("leftbkimg",
    // "rightbkimg", "allbkimg", each with its picture's extension).
    std::filesystem::path backgrounds;
    // Where the reading place is kept; empty: not kept (a preview).
    std::filesystem::path resumeIni;
    std::string resumeSection;
};

// How a picture is fitted in its page.
enum class PictureFit { Page, Height, Width, Actual };

class BookArea;

class BookWindow : public QWidget {
    Q_OBJECT
  public:
    BookWindow(store::OpenBook& book, TurningOptions options, QWidget* parent = nullptr);
    ~BookWindow() override;

    // Starts at the resume point (or the first page) and shows the window.
    // False when the Book has nothing to turn.
    bool start();

    bool turnForward();
    bool turnBackward();
    void firstPage();
    // Goes to 1-based page list position `n` (clamped); false for a text
    // that is no number.
    bool goTo(const QString& n);

    // First and last page list position in view (from 0).
    std::pair<std::size_t, std::size_t> shownEntries() const { return shown_; }
    bool turning() const { return tick_ >= 0; }
    QString pageBox() const;
    void setAutoSeconds(int seconds);
    // A double click on a page: pictures at their own size, or fitted again.
    void toggleActualSize();
    PictureFit fit() const { return fit_; }
    int autoSeconds() const { return autoSeconds_; }
    const std::vector<store::TurnEntry>& entries() const { return plan_->entries(); }
    // Where a text is drawn on the left page, the right page, or a page
    // that spans the spread, in book area coordinates.
    enum class PageSide { Left, Right, Whole };
    QRect textArea(PageSide side) const;
    // The name label of a Directory shown on a page of `page`'s rectangle.
    QRect nameLabel(const QRect& page) const;
    // How many spreads were drawn since the window opened (a turn draws one
    // at most; turning straight back none).
    int spreadsDrawn() const { return drawn_; }
    // The picture on screen (for tests).
    QImage screen() const;
    // Spread `k` drawn afresh at the book area's size, as a turn draws the
    // spread it reveals.
    QPixmap drawSpread(std::size_t k);

    // One animation frame of the turn at step `tick` (0-13) into `p`,
    // `forward` or back, from `from` to `to` (both of the book area's size).
    static void paintTurn(QPainter& p, const QPixmap& from, const QPixmap& to, bool forward,
                          int tick);
    static constexpr int kTicks = 14;

  signals:
    void turned();
    void closed();

  protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    friend class BookArea;
    struct Laid;
    void buildToolBar();
    int partsOf(std::size_t entry);
    int layoutWidth(std::size_t entry) const;
    bool paged(std::size_t entry) const;
    Laid& laid(std::size_t entry, int width);
    void drawSheet(QPainter& p, const QRect& r, const store::Sheet& s, bool whole);
    void drawPicture(QPainter& p, const QRect& r, std::size_t entry);
    void drawText(QPainter& p, const QRect& r, const store::Sheet& s, bool whole);
    void drawBackground(QPainter& p, const QRect& r, PageSide side);
    void placeWindow();
    void showSpread(std::size_t k);
    bool turn(bool forward);
    void step();
    QPixmap held(std::size_t k);
    void zoomBy(double factor);
    void setFit(PictureFit fit);
    void redraw();
    QSize areaSize() const;
    void saveResume();

    store::OpenBook& book_;
    TurningOptions options_;
    std::unique_ptr<store::SpreadPlan> plan_;
    std::map<std::pair<std::size_t, int>, std::unique_ptr<Laid>> laid_;  // by entry, width
    std::map<std::size_t, QPixmap> held_;                                // the spreads drawn lately
    std::optional<std::size_t> current_;                                 // spread in view
    std::pair<std::size_t, std::size_t> shown_{0, 0};
    int scroll_ = 0;  // of a tall text page in view
    int drawn_ = 0;
    // The turn under way: its step (-1 idle), direction and pictures.
    int tick_ = -1;
    bool forward_ = true;
    bool lastForward_ = true;  // automatic turning follows it
    QPixmap from_, to_;
    std::size_t target_ = 0;
    QTimer animation_, auto_;
    int autoSeconds_ = 0;
    double zoom_ = 1.0;
    PictureFit fit_ = PictureFit::Page;
    BookArea* area_ = nullptr;
    QLineEdit* box_ = nullptr;
    QSlider* speed_ = nullptr;
    QWidget* bar_ = nullptr;
    QToolButton* close_ = nullptr;       // when the bar and the frame are hidden
    std::array<QImage, 3> backgrounds_;  // by PageSide
};

}  // namespace qz::app
