#include "pages/html_text.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pages/text_encoding.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"

namespace qz::pages {

namespace {

// Elements whose content is never page text.
bool hiddenElement(GumboTag tag) {
    return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
           tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_TITLE;
}

// Elements that start a line of their own.
bool blockElement(GumboTag tag) {
    switch (tag) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
            return true;
        default:
            return false;
    }
}

void newLine(std::string& out) {
    if (!out.empty() && out.back() != '\n') out += "\r\n";
}

// Depth-first without recursion: pages nest deeply enough to matter.
void gatherText(const GumboNode* root, std::string& out) {
    struct Frame {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Frame> stack{{root, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const GumboNode* n = f.node;
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA ||
            n->type == GUMBO_NODE_WHITESPACE) {
            out += n->v.text.text;
            stack.pop_back();
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT &&
            n->type != GUMBO_NODE_TEMPLATE) {
            stack.pop_back();
            continue;
        }
        const GumboVector& children =
            n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
        const bool element = n->type != GUMBO_NODE_DOCUMENT;
        if (f.next == 0 && element) {
            if (hiddenElement(n->v.element.tag)) {
                stack.pop_back();
                continue;
            }
            if (blockElement(n->v.element.tag)) newLine(out);
        }
        if (f.next < children.length) {
            const auto* child = static_cast<const GumboNode*>(children.data[f.next++]);
            stack.push_back({child, 0});
            continue;
        }
        if (element && blockElement(n->v.element.tag)) newLine(out);
        stack.pop_back();
    }
}

const GumboNode* findElement(const GumboNode* root, GumboTag tag) {
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_DOCUMENT) continue;
        if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag) return n;
        const GumboVector& c =
            n->type == GUMBO_NODE_DOCUMENT ? n->v.document.children : n->v.element.children;
        for (unsigned i = c.length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(c.data[i]));
    }
    return nullptr;
}

class Parsed {
  public:
    explicit Parsed(std::string_view html) : utf8_(textToUtf8(html)) {
        out_ = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_.data(), utf8_.size());
    }
    ~Parsed() { gumbo_destroy_output(&kGumboDefaultOptions, out_); }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
    const GumboNode* root() const { return out_->root; }
    const GumboNode* document() const { return out_->document; }

  private:
    std::string utf8_;
    GumboOutput* out_;
};

}  // namespace

std::string htmltostr(std::string_view html) {
    Parsed page(html);
    const GumboNode* body = findElement(page.root(), GUMBO_TAG_BODY);
    std::string utf8;
    gatherText(body ? body : page.root(), utf8);
    return text::utf8ToGbkBestFit(utf8);
}

std::string htmltostr1(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, lt - i));
        const std::size_t gt = s.find('>', lt);
        if (gt == std::string_view::npos) break;
        i = gt + 1;
    }
    return out;
}

std::string pageTitle(std::string_view html) {
    Parsed page(html);
    const GumboNode* title = findElement(page.root(), GUMBO_TAG_TITLE);
    if (!title) return {};
    std::string utf8;
    const GumboVector& c = title->v.element.children;
    for (unsigned i = 0; i < c.length; ++i) {
        const auto* n = static_cast<const GumboNode*>(c.data[i]);
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE) utf8 += n->v.text.text;
    }
    std::string flat;
    for (char ch : utf8)
        if (ch != '\r' && ch != '\n') flat += ch;
    return std::string(text::trim(text::utf8ToGbkBestFit(flat)));
}

std::string webstrtofilepath(std::string_view address) {
    static constexpr std::pair<std::string_view, std::string_view> kSteps[] = {
        {"%20", " "}, {"%7b", "{"}, {"%7d", "}"}, {"%60", "`"}, {"%2b", "+"},
        {"%23", "#"}, {"%3d", "="}, {"%26", "&"}, {"%3F", "?"}, {"%25", "%"}};
    std::string s(address);
    for (const auto& [from, to] : kSteps) s = text::replaceAll(s, from, to);
    return s;
}

std::string htmlasicpath(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = s.find("&#", i);
        if (at == std::string_view::npos) break;
        out.append(s.substr(i, at - i));
        std::size_t j = at + 2;
        std::uint32_t code = 0;
        while (j < s.size() && j - at < 10 && s[j] >= '0' && s[j] <= '9')
            code = code * 10 + static_cast<std::uint32_t>(s[j++] - '0');
        if (j > at + 2 && j < s.size() && s[j] == ';' && code > 0 && code < 0x110000) {
            std::u16string one;
            if (code >= 0x10000) {
                code -= 0x10000;
                one += static_cast<char16_t>(0xD800 + (code >> 10));
                one += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                one += static_cast<char16_t>(code);
            }
            out += text::utf16ToGbkBestFit(one);
            i = j + 1;
        } else {
            out.append(s.substr(at, 2));
            i = at + 2;
        }
    }
    out.append(s.substr(std::min(i, s.size())));
    return out;
}

std::string getnoextfile(std::string_view path, int style) {
    std::string s(path);
    if (style == 2 || style == 5 || style == 12) {
        const std::size_t slash = s.find_last_of("/\\");
        if (slash != std::string::npos) s = s.substr(slash + 1);
    }
    const std::size_t dot = s.rfind('.');
    const std::size_t slash = s.find_last_of("/\\");
    if (dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1))
        s.resize(dot);
    if (s.find("_ytmpf") != std::string::npos && s.size() >= 6) s.resize(s.size() - 6);
    if (style == 1 || style == 2) s += ".files";
    if (style == 11 || style == 12) s += "_files";
    return s;
}

std::string txttohtml(std::string_view plain, const ParagraphStyle& st) {
    char spacing[32];
    if (st.lineSpacing == 0)
        std::snprintf(spacing, sizeof spacing, "150%%;");
    else
        std::snprintf(spacing, sizeof spacing, "%g%%;", st.lineSpacing * 100);
    std::string open = std::string("<p style=\"line-height: ") + spacing +
                       "margin-top: " + st.before + "; " + "margin-bottom: " + st.after + "; " +
                       "text-indent: " + st.indent + "; \">";
    const bool font = st.htmlFontSize > 5 && !st.fontName.empty();
    if (font) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06X", st.colour & 0xFFFFFF);
        open += "<font size=\"" + std::to_string(st.htmlFontSize) + "\" color=\"#" + colour +
                "\" face=\"" + st.fontName + "\">";
    }
    std::string body = text::replaceAll(plain, "&", "&amp;");
    body = text::replaceAll(body, "<", "&lt;");
    body = text::replaceAll(body, ">", "&gt;");
    body = text::replaceAll(body, "\"", "&quot;");
    body = text::replaceAll(body, "\r\n", (font ? "</Font></p>" : "</p>") + open);
    std::string out = open + body + (font ? "</font></p>" : "</p>");
    return text::replaceAll(out, "></p>", ">\xA1\xA1</p>");  // full-width space (GBK)
}

std::string withoutZoom(std::string_view html) {
    std::string s = text::replaceAll(html, "onload=resizepic(this)", " ");
    s = text::replaceAll(s, "onmousewheel=\"return bbimg(this)\"", " ");
    if (s.find("function CheckComment(){") == std::string::npos) return s;
    // The script block: 17 lines from the "function resizepic" line, found
    // 11 lines above the first "CheckComment" line from line 12 on.
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from <= s.size()) {
        std::size_t nl = s.find('\n', from);
        if (nl == std::string::npos) {
            lines.push_back(s.substr(from));
            break;
        }
        lines.push_back(s.substr(from, nl - from));
        from = nl + 1;
    }
    for (std::size_t i = 11; i < lines.size(); ++i) {
        if (lines[i].find("function CheckComment(){") == std::string::npos) continue;
        if (lines[i - 11].find("function resizepic(thispic)") != std::string::npos) {
            const std::size_t first = i - 12;
            lines.erase(lines.begin() + static_cast<long>(first),
                        lines.begin() + static_cast<long>(std::min(first + 17, lines.size())));
        }
        break;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string autoScrollScript(int interval) {
    if (interval == 0 || interval > 200) interval = 25;
    return std::string("<script language=\"javascript\">\n") + "var currentpos,timer;\n" +
           "function initialize()\n" + "{\n" + "  timer=setInterval(\"scrollwindow()\"," +
           std::to_string(interval) + ");\n" + "}\n" + "function sc(){\n" +
           "if (event.button==1){\n" + "  clearInterval(timer);\n" + "}\n" + "} \n" +
           "function scrollwindow()\n" + " {\n" + "   currentpos=document.body.scrollTop;\n" +
           "   window.scroll(0,++currentpos);\n" +
           "   if (currentpos != document.body.scrollTop)\n" + "     clearInterval(timer);\n" +
           " }\n" + " document.onmousedown=sc\n" + " document.ondblclick=initialize\n" +
           " </script>";
}

}  // namespace qz::pages
