// The pictures of the tree's icon numbers (0..37): the desktop icon
// theme's freedesktop names where the theme has them, else a small set of
// our own, drawn here. An item's icon and its selected icon are one QIcon
// (normal and selected modes), cached per pair.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPixmap>

namespace qz::app {

class TreeIcons {
  public:
    explicit TreeIcons(int size = 16) : size_(size) {}

    // Icon number `shown`, and `selected` while the item is selected.
    QIcon icon(int shown, int selected);
    // One icon number alone (the properties panel's choosers).
    QIcon single(int number) { return icon(number, number); }
    // The recycle-bin button's faces.
    static QIcon binFace(bool full);

    // The theme name used for an icon number ("" for none).
    static const char* themeName(int number);
    // Our own picture of an icon number.
    QPixmap drawn(int number) const;
    // The author's pictures in place of some icon numbers (the custom
    // Directory icons); an empty map gives the built-in ones back.
    void setCustom(const QHash<int, QPixmap>& pictures);

  private:
    QPixmap pixmap(int number);

    int size_;
    QHash<int, QPixmap> pixmaps_;
    QHash<int, QPixmap> custom_;
    QHash<int, QIcon> icons_;
};

}  // namespace qz::app
