#include "pages/page_plan.h"

#include "format/content_kind.h"

namespace qz::pages {

namespace {

// "tmp" + GUID + N + ext; the GUID keeps its braces as the record holds it.
std::string guidName(const store::DirectoryRecord& r, const char* prefix, std::size_t n,
                     const char* ext) {
    return std::string(prefix) + r.directoryId() + std::to_string(n) + ext;
}

}  // namespace

std::string notInstalledMessage(std::uint8_t kind) {
    switch (kind) {
        case 2:
            return "本机未安装Word软件,不能显示Word文档!";
        case 42:
            return "本机未安装Word 2007及以上版本阅读器软件,不能显示该格式Word(docx)文档!";
        case 3:
            return "本机未安装Excel软件,不能显示Excel文档!";
        case 43:
            return "本机未安装Excel 2007以上版本阅读软件,不能显示Excel2007 格式文档!";
        case 7:
        case 25:
            return "本机未安装powerpoint软件,不能显示幻灯片文档!";
        case 47:
            return "本机未安装powerpoint 2007软件,不能显示该2007格式幻灯片!";
        default:
            return {};
    }
}

bool pictureInWrapper(const store::DirectoryRecord& r) {
    switch (r.istxt()) {
        case 12:
            return true;
        case 11:
        case 14:
        case 16:
        case 27:
            return r.picturesAsWebPage() != 0 || r.lks() == -1;
        default:
            return false;
    }
}

std::string officePdfName(const store::DirectoryRecord& r) {
    return "office" + r.directoryId() + "-" + std::to_string(r.flen()) + ".pdf";
}

const char* viewerTitleWord(std::uint8_t kind) {
    switch (kind) {
        case 18:
            return "Visio";
        case 20:
        case 21:
        case 22:
            return "AutoCAD";
        case 23:
            return "3DSMAX";
        case 24:
            return "hotoshop";
        default:
            return nullptr;
    }
}

const char* surfaceName(Surface s) {
    switch (s) {
        case Surface::Empty:
            return "empty";
        case Surface::RichText:
            return "rich text";
        case Surface::PlainText:
            return "plain text";
        case Surface::Web:
            return "web";
        case Surface::Picture:
            return "picture";
        case Surface::Pdf:
            return "pdf";
        case Surface::Office:
            return "office";
        case Surface::Chm:
            return "chm";
        case Surface::Outside:
            return "outside program";
        case Surface::Export:
            return "export";
        case Surface::Message:
            return "message";
    }
    return "";
}

PagePlan planPage(const store::DirectoryRecord& r, std::size_t index, TempNames& n,
                  const std::string& clock, const std::string& newerMessage) {
    PagePlan p;
    p.kind = r.istxt();
    const std::string i = std::to_string(index);
    if (r.linkType() == 2) {
        p.surface = Surface::Web;
        p.source = PageSource::WebAddress;
        return p;
    }
    if (r.linkType() == 1)
        p.source = PageSource::LinkedFile;
    else if (r.flen() > 0 && r.ft() > 0)
        p.source = PageSource::Stored;
    else
        return p;  // an empty Page
    const bool stored = p.source == PageSource::Stored;
    auto file = [&](std::string name) {
        if (stored) p.fileName = std::move(name);
    };
    switch (p.kind) {
        case 0:
            // Decoded into memory.
            p.surface = r.lks() == -1 ? Surface::PlainText : Surface::RichText;
            break;
        case 1:
            p.surface = Surface::Web;
            file("htmtmp" + std::to_string(n.next(n.web_)) + ".mht");
            break;
        case 10:
            // Unpacked with its side files into a folder of its own.
            p.surface = Surface::Web;
            file("webpage" + std::to_string(n.next(n.web_)));
            break;
        case 2:
        case 42:
            p.surface = Surface::Office;
            file(guidName(r, "tmp", n.next(n.document_), p.kind == 2 ? ".doc" : ".docx"));
            break;
        case 3:
            p.surface = Surface::Office;
            file(guidName(r, "", n.next(n.sheet_), ".xls"));
            break;
        case 43:
            p.surface = Surface::Office;
            file("tmp" + std::to_string(n.next(n.sheet_)) + ".xlsx");
            break;
        case 7:
        case 25:
        case 47: {
            p.surface = Surface::Office;
            const char* ext = p.kind == 7 ? ".ppt" : p.kind == 25 ? ".pps" : ".pptx";
            file("tmppp" + std::to_string(n.next(n.slide_)) + ext);
            break;
        }
        case 4:
            p.surface = Surface::Pdf;
            file(r.directoryId() + ".pdf");
            break;
        case 5:
            p.surface = Surface::Chm;
            file(r.directoryId() + ".chm");
            break;
        case 6:
            p.surface = Surface::Outside;
            file(r.directoryId() + ".exe");
            break;
        case 8:
            p.surface = Surface::Export;  // written where the user chooses
            p.message = "压缩文件不能直接显示，请导出后查看!";
            break;
        case 11:
        case 12:
        case 14:
        case 15:
        case 16:
        case 27: {
            p.surface = Surface::Picture;
            const char* ext = p.kind == 11   ? ".jpg"
                              : p.kind == 12 ? ".gif"
                              : p.kind == 14 ? ".ico"
                              : p.kind == 15 ? ".tif"
                              : p.kind == 16 ? ".bmp"
                                             : ".png";
            file("pic1" + i + ext);
            break;
        }
        case 13:
            p.surface = Surface::Message;
            p.message = "本机不能播放Flash动画,不能显示swf文件!";
            file("pic1" + i + ".swf");
            break;
        case 17:
            p.surface = Surface::Outside;
            file("tmp" + std::to_string(n.next(n.wps_)) + ".wps");
            break;
        case 18:
            p.surface = Surface::Outside;
            file("tmp" + std::to_string(n.next(n.visio_)) + ".vsd");
            break;
        case 19:
            p.surface = Surface::Outside;
            file("pic1" + i + ".djvu");
            break;
        case 20:
        case 21:
        case 22: {
            p.surface = Surface::Outside;
            const char* ext = p.kind == 20 ? ".dwg" : p.kind == 21 ? ".dwt" : ".dxf";
            file(i + clock + ext);
            break;
        }
        case 23:
        case 24:
            p.surface = Surface::Outside;
            file(i + (p.kind == 23 ? ".max" : ".psd"));
            break;
        case 26:
            p.surface = Surface::Message;
            p.message = "本机未安装Apabi Reader,不能阅读CEB文档!";
            break;
        case 28:
            p.surface = Surface::Message;
            p.message = "本机未安装书生阅读器,不能阅读GD文档!";
            break;
        default:
            p.surface = Surface::Message;
            p.message = newerMessage;
            p.fileName.clear();
            break;
    }
    return p;
}

}  // namespace qz::pages
