// The link pages made from the tree ("生成所有目录链接" and its kin): a
// page of links to Directories, taken into the Book as a new Directory's
// Page or given to Directories that have none.
#pragma once

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>

class QMenu;

namespace qz::app {

class BookSession;
class DirectoryTreeView;
class ImportController;
class TreeController;

class LinkPagesController : public QObject {
    Q_OBJECT
  public:
    LinkPagesController(BookSession& session, ImportController& imports, TreeController& tree,
                        DirectoryTreeView& view, QObject* parent = nullptr);
    // The submenu "生成目录链接" with its four commands.
    void fillMenu(QMenu& menu);

    // "生成所有目录链接": "总目录.htm" as a new Directory before the first.
    bool allDirectories();
    // "生成同级目录链接": "目录.htm" of the selected Directory's siblings as
    // a new Directory before the first of them.
    bool siblings();
    // "生成同级目录链接到父目录": the same page as the parent's Page.
    bool siblingsToParent();
    // "生成所有空目录的子目录链接": each Directory with children and no
    // Page gets the page of its children. How many did.
    int emptyParents();

  private:
    // The siblings' page of the children of `parent` (-1: the top level),
    // written in the work folder; its path.
    std::optional<std::filesystem::path> writeChildrenPage(long parent);
    std::optional<std::filesystem::path> writePage(std::string_view name, const std::string& page);
    BookSession& s_;
    ImportController& imports_;
    TreeController& tree_;
    DirectoryTreeView& view_;
};

}  // namespace qz::app
