/*
 * Parses RTF bytes into a Document of paragraphs, runs, fonts, colours, pictures and hyperlinks,
 * or into plain UTF-16 text alone. Reader walks the input step by step, keeping a stack of State
 * with one entry per open group; its destination decides where each text byte, hex digit or
 * control word goes. Text bytes collect in pendingBytes_ and are decoded through Decoders with the
 * current font's code page whenever a brace or control word interrupts them, so consecutive \'hh
 * escapes of one multi-byte character decode together. wordId maps control word names to W, and
 * word_ dispatches on the destination first and then on the word. Paragraph format is held by the
 * reader and lands on a paragraph when it ends, and run() finally merges adjacent runs that share
 * format and link.
 */
#include "pages/rtf/rtf_reader.h"

#include "text/gbk_codec.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <unordered_map>

namespace qz::pages::rtf {
namespace {

// Groups nested past this many levels are passed over by brace counting in step, which keeps the
// state stack at most this deep however many '{' the input holds.
constexpr std::size_t kMaxDepth = 1024;  // deeper groups are skipped whole

enum class Dest {
    Text,  // the document's text
    FontTable,
    FontEntry,
    ColourTable,
    Picture,
    FieldInst,  // {\*\fldinst HYPERLINK "..."}
    FieldResult,
    Skip,  // anything we do not keep
};

struct State {
    Dest dest = Dest::Text;
    CharFormat format;
    int uc = 1;          // characters to skip after \uN
    // 936 (GBK) until \ansicpg or a font with a \fcharset says otherwise.
    int codepage = 936;  // of the current font
    // Set on the group opened by \fldrslt; endGroup clears the current link when the outermost
    // such group closes.
    bool fieldResult = false;
};

// Code page of an RTF character set.
int codepageOf(int charset, int ansi) {
    // Maps \fcharset values to Windows code pages, e.g. 134 gives 936 and 204 gives 1251; charset
    // 1 and any value not listed fall back to the document's \ansicpg.
    switch (charset) {
        case 0:
            return 1252;
        case 1:
            return ansi;
        case 2:
            return 1252;  // symbol: bytes as they are
        case 77:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return ansi;
    }
}

// Keeps one ICU converter per code page, opened on first use and closed together in the
// destructor.
class Decoders {
  public:
    ~Decoders() {
        for (auto& [cp, c] : map_) ucnv_close(c);
    }
    // Appends the decoded bytes to `out`.
    void decode(int codepage, std::string_view bytes, std::u16string& out) {
        if (bytes.empty()) return;
        // Pure ASCII is widened byte by byte without touching ICU.
        if (std::all_of(bytes.begin(), bytes.end(),
                        [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
            out.append(bytes.begin(), bytes.end());  // ASCII reads the same in every code page
            return;
        }
        UConverter* c = get(codepage);
        // A code page ICU could not open has a null entry; its bytes are then widened one to one,
        // as if Latin-1.
        if (!c) {
            for (unsigned char b : bytes) out.push_back(b);
            return;
        }
        std::size_t at = out.size();
        // The output gets room for one UTF-16 unit per input byte and is cut back to what
        // ucnv_toUnicode actually wrote; a two-byte GBK character fills one unit of its two.
        out.resize(at + bytes.size());
        UChar* dst = reinterpret_cast<UChar*>(out.data() + at);
        const char* src = bytes.data();
        UErrorCode status = U_ZERO_ERROR;
        // Resetting discards any partial sequence from the previous call, and flush=true ends this
        // one, so each call decodes its bytes on their own.
        ucnv_reset(c);
        ucnv_toUnicode(c, &dst, dst + bytes.size(), &src, src + bytes.size(), nullptr, true,
                       &status);
        out.resize(static_cast<std::size_t>(dst - reinterpret_cast<UChar*>(out.data())));
    }

  private:
    UConverter* get(int codepage) {
        auto it = map_.find(codepage);
        if (it != map_.end()) return it->second;
        UErrorCode status = U_ZERO_ERROR;
        // The Windows code pages themselves: ICU's IBM tables of the same
        // numbers differ in control characters.
        std::string name;
        switch (codepage) {
            case 936:
                name = "windows-936-2000";
                break;
            case 950:
                name = "windows-950-2000";
                break;
            case 949:
                name = "windows-949-2000";
                break;
            case 932:
                name = "Windows-31j";
                break;
            case 874:
                name = "windows-874-2000";
                break;
            case 437:
                name = "ibm-437";
                break;
            case 10000:
                name = "macintosh";
                break;
            default:
                // Other numbers are tried under ICU's "windows-N" name, e.g. 1251 opens
                // "windows-1251".
                name = "windows-" + std::to_string(codepage);
        }
        UConverter* c = ucnv_open(name.c_str(), &status);
        if (U_FAILURE(status)) c = nullptr;
        if (c)
            ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                                &status);
        // Failures are cached as null too, so a code page ICU lacks is looked up only once.
        map_[codepage] = c;
        return c;
    }
    std::map<int, UConverter*> map_;
};

// Returns -1 for anything that is not a hex digit; callers use that to skip noise in picture data
// and to detect truncated \'hh escapes.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Control words this reader acts on, looked up once per word.
enum class W : std::uint8_t {
    Unknown,
    ansicpg,
    b,
    bin,
    bkmkend,
    bkmkstart,
    blipuid,
    blue,
    bullet,
    cb,
    cell,
    cf,
    colorschememapping,
    colortbl,
    datastore,
    dibitmap,
    dn,
    emdash,
    emfblip,
    emspace,
    endash,
    enspace,
    f,
    fbidi,
    fcharset,
    fdecor,
    fi,
    field,
    fldinst,
    fldrslt,
    fmodern,
    fnil,
    fonttbl,
    footer,
    footerl,
    footerr,
    footnote,
    froman,
    fs,
    fscript,
    fswiss,
    ftech,
    generator,
    green,
    header,
    headerl,
    headerr,
    highlight,
    i,
    info,
    jpegblip,
    latentstyles,
    ldblquote,
    li,
    line,
    listoverridetable,
    listtable,
    lquote,
    mmathPr,
    nonshppict,
    nosupersub,
    object,
    par,
    pard,
    pich,
    pichgoal,
    picprop,
    picscalex,
    picscaley,
    pict,
    picw,
    picwgoal,
    plain,
    pngblip,
    pntext,
    qc,
    qj,
    ql,
    qr,
    rdblquote,
    red,
    ri,
    row,
    rquote,
    rsidtbl,
    sa,
    sb,
    shppict,
    sl,
    slmult,
    strike,
    stylesheet,
    tab,
    themedata,
    u,
    uc,
    ul,
    ulnone,
    up,
    wbitmap,
    wmetafile,
    xmlnstbl,
};

// The table is built on the first call; any word not in it yields W::Unknown, which word_ ignores
// unless it follows \*.
W wordId(std::string_view w) {
    static const std::unordered_map<std::string_view, W> ids = {
        {"ansicpg", W::ansicpg},
        {"b", W::b},
        {"bin", W::bin},
        {"bkmkend", W::bkmkend},
        {"bkmkstart", W::bkmkstart},
        {"blipuid", W::blipuid},
        {"blue", W::blue},
        {"bullet", W::bullet},
        {"cb", W::cb},
        {"cell", W::cell},
        {"cf", W::cf},
        {"colorschememapping", W::colorschememapping},
        {"colortbl", W::colortbl},
        {"datastore", W::datastore},
        {"dibitmap", W::dibitmap},
        {"dn", W::dn},
        {"emdash", W::emdash},
        {"emfblip", W::emfblip},
        {"emspace", W::emspace},
        {"endash", W::endash},
        {"enspace", W::enspace},
        {"f", W::f},
        {"fbidi", W::fbidi},
        {"fcharset", W::fcharset},
        {"fdecor", W::fdecor},
        {"fi", W::fi},
        {"field", W::field},
        {"fldinst", W::fldinst},
        {"fldrslt", W::fldrslt},
        {"fmodern", W::fmodern},
        {"fnil", W::fnil},
        {"fonttbl", W::fonttbl},
        {"footer", W::footer},
        {"footerl", W::footerl},
        {"footerr", W::footerr},
        {"footnote", W::footnote},
        {"froman", W::froman},
        {"fs", W::fs},
        {"fscript", W::fscript},
        {"fswiss", W::fswiss},
        {"ftech", W::ftech},
        {"generator", W::generator},
        {"green", W::green},
        {"header", W::header},
        {"headerl", W::headerl},
        {"headerr", W::headerr},
        {"highlight", W::highlight},
        {"i", W::i},
        {"info", W::info},
        {"jpegblip", W::jpegblip},
        {"latentstyles", W::latentstyles},
        {"ldblquote", W::ldblquote},
        {"li", W::li},
        {"line", W::line},
        {"listoverridetable", W::listoverridetable},
        {"listtable", W::listtable},
        {"lquote", W::lquote},
        {"mmathPr", W::mmathPr},
        {"nonshppict", W::nonshppict},
        {"nosupersub", W::nosupersub},
        {"object", W::object},
        {"par", W::par},
        {"pard", W::pard},
        {"pich", W::pich},
        {"pichgoal", W::pichgoal},
        {"picprop", W::picprop},
        {"picscalex", W::picscalex},
        {"picscaley", W::picscaley},
        {"pict", W::pict},
        {"picw", W::picw},
        {"picwgoal", W::picwgoal},
        {"plain", W::plain},
        {"pngblip", W::pngblip},
        {"pntext", W::pntext},
        {"qc", W::qc},
        {"qj", W::qj},
        {"ql", W::ql},
        {"qr", W::qr},
        {"rdblquote", W::rdblquote},
        {"red", W::red},
        {"ri", W::ri},
        {"row", W::row},
        {"rquote", W::rquote},
        {"rsidtbl", W::rsidtbl},
        {"sa", W::sa},
        {"sb", W::sb},
        {"shppict", W::shppict},
        {"sl", W::sl},
        {"slmult", W::slmult},
        {"strike", W::strike},
        {"stylesheet", W::stylesheet},
        {"tab", W::tab},
        {"themedata", W::themedata},
        {"u", W::u},
        {"uc", W::uc},
        {"ul", W::ul},
        {"ulnone", W::ulnone},
        {"up", W::up},
        {"wbitmap", W::wbitmap},
        {"wmetafile", W::wmetafile},
        {"xmlnstbl", W::xmlnstbl},
    };
    auto it = ids.find(w);
    return it == ids.end() ? W::Unknown : it->second;
}

// Single-use parser: run() consumes in_ from pos_ to the end and moves doc_ out, so each Reader is
// run once.
class Reader {
  public:
    // `textOnly` collects the plain text alone, without runs or pictures.
    Reader(std::string_view in, bool textOnly) : in_(in), textOnly_(textOnly) {}

    // Runs the full parse for its effect on plain_ and returns only that text; the Document built
    // alongside is discarded.
    std::u16string plain() {
        run();
        return std::move(plain_);
    }

    Document run() {
        // The base state stays at the bottom of the stack because endGroup never pops it, so st()
        // has an entry even after extra closing braces.
        stack_.push_back(State{});
        doc_.paragraphs.emplace_back();
        while (pos_ < in_.size()) step();
        flushText();
        // The last paragraph has no closing \par, so it takes the paragraph format in force at the
        // end of input.
        doc_.paragraphs.back().format = paraFormat_;
        // Every paragraph mark starts a new paragraph; the last one stays
        // even when empty, as in the editor.
        for (auto& p : doc_.paragraphs) mergeRuns(p);
        return std::move(doc_);
    }

  private:
    State& st() { return stack_.back(); }

    void step() {
        char c = in_[pos_];
        // Escaped characters are stepped over in pairs so "\{" and "\}" inside a skipped group do
        // not change the count; the skip ends when the count returns to zero at the matching
        // brace.
        if (skipDepth_ > 0) {  // inside a group too deep to keep
            if (c == '{')
                ++skipDepth_;
            else if (c == '}')
                --skipDepth_;
            else if (c == '\\' && pos_ + 1 < in_.size())
                ++pos_;
            ++pos_;
            return;
        }
        switch (c) {
            case '{':
                ++pos_;
                // Pending text is decoded under the outer group's state before the new group can
                // change its font or destination.
                flushText();
                if (stack_.size() >= kMaxDepth) {
                    skipDepth_ = 1;
                    return;
                }
                stack_.push_back(stack_.back());
                // Clears any earlier \*, so only a \* directly after this brace marks the group as
                // ignorable.
                starAfterBrace_ = false;
                return;
            case '}':
                ++pos_;
                endGroup();
                return;
            case '\\':
                controlWord();
                return;
            case '\r':
            // Raw line breaks in RTF are not text and are dropped.
            case '\n':
                ++pos_;
                return;
            default: {
                // Plain text comes in runs: take the whole run at once.
                const Dest d = st().dest;
                if (ucSkip_ == 0 && (d == Dest::Text || d == Dest::FieldResult)) {
                    std::size_t end = pos_;
                    while (end < in_.size()) {
                        char x = in_[end];
                        if (x == '{' || x == '}' || x == '\\' || x == '\r' || x == '\n') break;
                        ++end;
                    }
                    // The first byte of a batch fixes its code page; later bytes join under it
                    // until a flush.
                    if (pendingBytes_.empty()) pendingCodepage_ = st().codepage;
                    pendingBytes_.append(in_.substr(pos_, end - pos_));
                    pos_ = end;
                    return;
                }
                ++pos_;
                literal(c);
            }
        }
    }

    void endGroup() {
        flushText();
        if (stack_.size() <= 1) return;  // unbalanced: ignore the extra brace
        State ending = stack_.back();
        stack_.pop_back();
        // The ending group's destination tells what it produced.
        switch (ending.dest) {
            case Dest::FontEntry:
                finishFont();
                break;
            case Dest::Picture:
                // Nested groups inside \pict inherit the Picture destination; the picture is
                // emitted only when the group that began it closes and leaves a non-picture
                // parent. Field instructions close the same way.
                if (st().dest != Dest::Picture) emitPicture();
                break;
            case Dest::FieldInst:
                if (st().dest != Dest::FieldInst) parseFieldInstruction();
                break;
            default:
                break;
        }
        // Leaving the outermost \fldrslt group ends the hyperlink, so later text carries no link,
        // while nested groups inside the result keep it.
        if (ending.fieldResult && !st().fieldResult) currentLink_.clear();
    }

    // A byte of text (or of a table entry) in the current destination.
    void literal(char c) {
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        switch (st().dest) {
            case Dest::Text:
            case Dest::FieldResult:
            case Dest::FieldInst:
            case Dest::FontEntry:
                pendingBytes_.push_back(c);
                pendingCodepage_ = st().codepage;
                break;
            case Dest::FontTable:
                // Font entries without their own group: "\f0\fswiss Arial;"
                pendingBytes_.push_back(c);
                pendingCodepage_ = st().codepage;
                if (c == ';') finishFont();
                break;
            case Dest::ColourTable:
                if (c == ';') {
                    // An entry closed without any \red, \green or \blue is automatic, e.g. the
                    // leading ";" of "{\colortbl;\red255\green0\blue0;}" gives an automatic entry,
                    // then red.
                    colour_.isAuto = !colourSeen_;
                    doc_.colours.push_back(colour_);
                    colour_ = Colour{};
                    colourSeen_ = false;
                }
                break;
            case Dest::Picture: {
                if (textOnly_) break;
                int v = hexValue(c);
                if (v < 0) break;
                // Hex digits pair up high nibble first: "8" then "9" store 0x89; any other
                // character, such as a space, is skipped without breaking the pair.
                if (halfByte_ < 0)
                    halfByte_ = v;
                else {
                    picture_.data.push_back(static_cast<std::uint8_t>(halfByte_ * 16 + v));
                    halfByte_ = -1;
                }
                break;
            }
            case Dest::Skip:
                break;
        }
    }

    // Decodes pending bytes into the destination's text.
    void flushText() {
        if (pendingBytes_.empty()) return;
        std::u16string text;
        // Bytes are decoded with the code page recorded alongside them, not necessarily the one in
        // force now.
        decoders_.decode(pendingCodepage_, pendingBytes_, text);
        pendingBytes_.clear();
        appendText(text);
    }

    void appendText(std::u16string_view text) {
        switch (st().dest) {
            case Dest::Text:
            case Dest::FieldResult: {
                // Plain-text mode ignores format and links; a \line break becomes CR LF like a
                // paragraph end.
                if (textOnly_) {
                    for (char16_t ch : text) {
                        if (ch == u'\n')
                            plain_ += u"\r\n";
                        else
                            plain_.push_back(ch);
                    }
                    break;
                }
                auto& runs = doc_.paragraphs.back().runs;
                // A new run starts after a picture or whenever format or link differs from the
                // last run; otherwise the text extends it. mergeRuns later joins runs that still
                // end up adjacent and equal.
                if (runs.empty() || runs.back().isPicture || !(runs.back().format == st().format) ||
                    runs.back().link != currentLink_) {
                    Run r;
                    r.format = st().format;
                    r.link = currentLink_;
                    runs.push_back(std::move(r));
                }
                runs.back().text.append(text);
                break;
            }
            case Dest::FieldInst:
                fieldInstruction_.append(text);
                break;
            case Dest::FontEntry:
            case Dest::FontTable:
                fontName_.append(text);
                break;
            default:
                break;
        }
    }

    void finishFont() {
        flushText();
        // Without a preceding \fN the entry is not stored.
        if (fontNumber_ < 0) return;
        std::u16string name = fontName_;
        std::erase_if(name, [](char16_t c) { return c < 0x20; });  // no control characters in names
        while (!name.empty() && (name.back() == u';' || name.back() == u' ')) name.pop_back();
        Font f;
        f.name = name;
        f.charset = fontCharset_;
        f.family = fontFamily_;
        // A repeated font number points at the newest entry; earlier entries stay in doc_.fonts.
        fontIndex_[fontNumber_] = static_cast<int>(doc_.fonts.size());
        doc_.fonts.push_back(std::move(f));
        // Reset so the next entry starts with no number, family fnil and charset 0.
        fontNumber_ = -1;
        fontName_.clear();
        fontCharset_ = 0;
        fontFamily_ = "fnil";
    }

    void emitPicture() {
        if (textOnly_) return;
        Run r;
        r.isPicture = true;
        r.picture = std::move(picture_);
        r.format = st().format;
        r.link = currentLink_;
        // A picture inside a skipped or other non-text group is taken out of picture_ but not
        // stored.
        if (st().dest == Dest::Text || st().dest == Dest::FieldResult)
            doc_.paragraphs.back().runs.push_back(std::move(r));
        picture_ = Picture{};
        halfByte_ = -1;
    }

    void parseFieldInstruction() {
        // HYPERLINK "target" (switches such as \l may follow).
        std::u16string s = fieldInstruction_;
        fieldInstruction_.clear();
        // e.g. `HYPERLINK "page2.htm" \l` gives page2.htm.
        std::size_t at = s.find(u"HYPERLINK");
        if (at == std::u16string::npos) return;
        std::size_t q1 = s.find(u'"', at);
        std::size_t q2 = q1 == std::u16string::npos ? q1 : s.find(u'"', q1 + 1);
        std::u16string target;
        if (q2 != std::u16string::npos)
            target = s.substr(q1 + 1, q2 - q1 - 1);
        else {
            target = s.substr(at + 9);
            std::erase(target, u'"');
            while (!target.empty() && target.front() == u' ') target.erase(0, 1);
        }
        std::string link = text::utf16ToUtf8Lossy(target);
        // Held until \fldrslt, which makes it the link of the result text.
        pendingLink_ = link;
    }

    void newParagraph() {
        flushText();
        // Paragraph marks in font tables, field instructions or skipped groups do not split
        // paragraphs.
        if (st().dest != Dest::Text && st().dest != Dest::FieldResult) return;
        if (textOnly_) {
            plain_ += u"\r\n";
            return;
        }
        Paragraph p;
        p.format = paraFormat_;
        // The ending paragraph takes the current format, so a \qc anywhere before its \par centres
        // all of it; the new paragraph starts with a copy that its own end overwrites.
        doc_.paragraphs.back().format = paraFormat_;
        doc_.paragraphs.push_back(std::move(p));
    }

    void setDest(Dest d) { st().dest = d; }

    void controlWord() {
        // pos_ at '\\'
        ++pos_;
        if (pos_ >= in_.size()) return;
        char c = in_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++pos_;
            controlSymbol(c);
            return;
        }
        std::size_t start = pos_;
        // Names are read up to 32 letters.
        while (pos_ < in_.size() && pos_ - start < 32 &&
               std::isalpha(static_cast<unsigned char>(in_[pos_])))
            ++pos_;
        std::string_view word = in_.substr(start, pos_ - start);
        bool hasParam = false;
        long param = 0;
        std::size_t numStart = pos_;
        if (pos_ < in_.size() &&
            (in_[pos_] == '-' || std::isdigit(static_cast<unsigned char>(in_[pos_])))) {
            ++pos_;
            while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) ++pos_;
            std::string_view digits = in_.substr(numStart, pos_ - numStart);
            // A lone "-" is not a parameter: hasParam stays false and the value stays 0.
            hasParam = digits != "-";
            // Huge numbers are clamped rather than trusted.
            if (digits.size() > 10)
                param = digits.front() == '-' ? -2000000000L : 2000000000L;
            else
                std::from_chars(digits.data(), digits.data() + digits.size(), param);
            param = std::clamp(param, -2000000000L, 2000000000L);
        }
        // A single space after a control word is its delimiter and is consumed; further spaces are
        // text.
        if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
        // The clamp makes the value fit int, e.g. "\fs99999999999" reaches word_ as 2000000000 and
        // fs then clamps it to 3276.
        word_(word, hasParam, static_cast<int>(param));
    }

    void controlSymbol(char c) {
        switch (c) {
            case '\'': {
                // \'hh needs two hex digits after the quote.
                int hi = pos_ < in_.size() ? hexValue(in_[pos_]) : -1;
                int lo = pos_ + 1 < in_.size() ? hexValue(in_[pos_ + 1]) : -1;
                if (hi < 0 || lo < 0) {  // truncated hex: drop it
                    // If the first digit is bad, nothing more is consumed; if only the second is,
                    // the first is skipped, e.g. "\'4x" leaves "x" as text.
                    pos_ = std::min(in_.size(), pos_ + (hi < 0 ? 0 : 1));
                    return;
                }
                pos_ += 2;
                literal(static_cast<char>(hi * 16 + lo));
                return;
            }
            case '\\':
            case '{':
            case '}':
                // Escaped braces and backslashes are literal text bytes.
                literal(c);
                return;
            case '~':
                special(u'\u00A0');
                return;
            case '_':
                special(u'\u2011');
                return;
            case '-':
                return;  // optional hyphen
            case '*':
                // Marks the next control word: unless word_ first takes it as a destination it
                // keeps, such as \fldinst, the group becomes Skip.
                starAfterBrace_ = true;
                return;
            case '\r':
            case '\n':
                // A backslash before a raw line break is a paragraph mark.
                newParagraph();
                return;
            case '\t':
                special(u'\t');
                return;
            default:
                return;
        }
    }

    void special(char16_t ch) {
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        // Pending bytes are decoded first so the character lands after them.
        flushText();
        appendText(std::u16string_view(&ch, 1));
    }

    void word_(std::string_view w, bool hasParam, int p) {
        // Any control word ends a run of text bytes, except those that only
        // change nothing about the text's decoding.
        flushText();
        const W id = wordId(w);
        const bool star = starAfterBrace_;
        starAfterBrace_ = false;
        // f is the current group's format, so every character change ends with the group.
        CharFormat& f = st().format;
        // \b and \b1 turn a flag on, \b0 turns it off.
        auto on = [&](bool& flag) { flag = !hasParam || p != 0; };

        // Inside the colour table only colour components matter, each clamped to 0..255.
        if (st().dest == Dest::ColourTable) {
            std::uint8_t v = static_cast<std::uint8_t>(std::clamp(p, 0, 255));
            if (id == W::red)
                colour_.red = v, colourSeen_ = true;
            else if (id == W::green)
                colour_.green = v, colourSeen_ = true;
            else if (id == W::blue)
                colour_.blue = v, colourSeen_ = true;
            return;
        }
        // Inside \pict, words describe the picture; all others, font or paragraph words included,
        // are ignored.
        if (st().dest == Dest::Picture) {
            if (id == W::pngblip)
                picture_.kind = PictureKind::Png;
            else if (id == W::jpegblip)
                picture_.kind = PictureKind::Jpeg;
            else if (id == W::dibitmap)
                picture_.kind = PictureKind::Dib, picture_.mode = p;
            else if (id == W::wbitmap)
                picture_.kind = PictureKind::WBitmap, picture_.mode = p;
            else if (id == W::wmetafile)
                picture_.kind = PictureKind::Wmf, picture_.mode = p;
            else if (id == W::emfblip)
                picture_.kind = PictureKind::Emf;
            else if (id == W::picw)
                picture_.width = p;
            else if (id == W::pich)
                picture_.height = p;
            else if (id == W::picwgoal)
                picture_.goalWidth = p;
            else if (id == W::pichgoal)
                picture_.goalHeight = p;
            else if (id == W::picscalex)
                picture_.scaleX = p;
            else if (id == W::picscaley)
                picture_.scaleY = p;
            else if (id == W::bin && p > 0) {  // raw binary data follows
                // \binN copies N raw bytes, fewer if the input ends first, and moves pos_ past
                // them so they are never parsed as RTF.
                std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(p), in_.size() - pos_);
                picture_.data.insert(picture_.data.end(),
                                     in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                     in_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
                pos_ += n;
            } else if (id == W::blipuid || id == W::picprop) {
                // nested properties: their hex is not picture data
            }
            return;
        }

        // Destinations
        if (id == W::fonttbl) return setDest(Dest::FontTable);
        // Starting the colour table resets the entry being built.
        if (id == W::colortbl) {
            colour_ = Colour{};
            colourSeen_ = false;
            return setDest(Dest::ColourTable);
        }
        if (id == W::pict) {
            // Each \pict starts an empty picture with no pending nibble.
            picture_ = Picture{};
            halfByte_ = -1;
            return setDest(Dest::Picture);
        }
        if (id == W::fldinst) {
            fieldInstruction_.clear();
            return setDest(Dest::FieldInst);
        }
        if (id == W::fldrslt) {
            // The link parsed from \fldinst applies to the result's text and pictures;
            // pendingLink_ is emptied so a later field without HYPERLINK gets no link.
            currentLink_ = pendingLink_;
            pendingLink_.clear();
            st().fieldResult = true;
            return setDest(Dest::FieldResult);
        }
        // These keep the current destination so their nested content is read normally.
        if (id == W::shppict || id == W::field) return;  // their content is ours
        if (id == W::nonshppict || id == W::stylesheet || id == W::info || id == W::object ||
            id == W::header || id == W::footer || id == W::headerl || id == W::headerr ||
            id == W::footerl || id == W::footerr || id == W::footnote || id == W::pntext ||
            id == W::listtable || id == W::listoverridetable || id == W::rsidtbl ||
            id == W::themedata || id == W::colorschememapping || id == W::latentstyles ||
            id == W::datastore || id == W::xmlnstbl || id == W::generator || id == W::mmathPr ||
            id == W::bkmkstart || id == W::bkmkend || star)
            return setDest(Dest::Skip);

        // Unicode characters count in every text destination.
        if (id == W::uc) {
            // The fallback count is capped at 10 and held in the group state, so it returns to the
            // outer value when the group closes.
            st().uc = std::clamp(p, 0, 10);
            return;
        }
        if (id == W::u) {
            if (ucSkip_ > 0) {
                --ucSkip_;
                return;
            }
            char16_t ch = static_cast<char16_t>(p < 0 ? p + 65536 : p);
            appendText(std::u16string_view(&ch, 1));
            // The next uc characters are this one's fallback and will be dropped.
            ucSkip_ = st().uc;
            return;
        }

        if (st().dest == Dest::FontTable || st().dest == Dest::FontEntry) {
            if (id == W::f) {
                // In a table without entry groups, a new \f finishes the previous entry.
                if (st().dest == Dest::FontTable && fontNumber_ >= 0) finishFont();
                // A group directly under the font table is one entry; closing it calls finishFont
                // through endGroup.
                if (stack_.size() >= 2 && stack_[stack_.size() - 2].dest == Dest::FontTable)
                    setDest(Dest::FontEntry);
                fontNumber_ = p;
            } else if (id == W::fcharset) {
                fontCharset_ = p;
                // The font's charset also sets the code page for decoding its own name.
                st().codepage = codepageOf(p, ansiCodepage_);
                pendingCodepage_ = st().codepage;
            } else if (w.size() > 1 && w[0] == 'f' &&
                       (id == W::fnil || id == W::froman || id == W::fswiss || id == W::fmodern ||
                        id == W::fscript || id == W::fdecor || id == W::ftech || id == W::fbidi)) {
                // The family word, such as "fswiss", is stored as written.
                fontFamily_ = std::string(w);
            }
            return;
        }

        // Document-wide
        if (id == W::ansicpg) {
            ansiCodepage_ = p;
            // Every open group is updated, so outer groups keep the new code page after inner ones
            // close.
            for (auto& s : stack_) s.codepage = p;
            return;
        }
        // Paragraphs
        if (id == W::par) return newParagraph();
        if (id == W::pard) {
            // \pard resets the format that the current paragraph will take when it ends.
            paraFormat_ = ParaFormat{};
            return;
        }
        // Table cells end like paragraphs (one cell a line in plain text);
        // the row mark after the last cell adds nothing.
        if (id == W::cell) return newParagraph();
        if (id == W::row) {
            // The row's last line is ended only if it holds text, so "\cell\row" leaves no empty
            // paragraph.
            const bool hasText = textOnly_ ? !(plain_.empty() || plain_.ends_with(u"\r\n"))
                                           : !doc_.paragraphs.back().runs.empty();
            if (hasText) newParagraph();
            return;
        }
        // Indents and spacing take the parameter as given, in twips.
        if (id == W::li)
            paraFormat_.leftIndent = p;
        else if (id == W::fi)
            paraFormat_.firstIndent = p;
        else if (id == W::ri)
            paraFormat_.rightIndent = p;
        else if (id == W::sb)
            paraFormat_.spaceBefore = p;
        else if (id == W::sa)
            paraFormat_.spaceAfter = p;
        else if (id == W::sl)
            paraFormat_.lineSpacing = p;
        else if (id == W::slmult)
            paraFormat_.lineMultiple = p != 0;
        else if (id == W::ql)
            paraFormat_.align = Align::Left;
        else if (id == W::qc)
            paraFormat_.align = Align::Center;
        else if (id == W::qr)
            paraFormat_.align = Align::Right;
        else if (id == W::qj)
            paraFormat_.align = Align::Justify;
        // Characters
        else if (id == W::plain) {
            // \plain restores the defaults for this group only, like every character format
            // change.
            f = CharFormat{};
        } else if (id == W::b)
            on(f.bold);
        else if (id == W::i)
            on(f.italic);
        else if (id == W::ul)
            on(f.underline);
        else if (id == W::ulnone)
            f.underline = false;
        else if (id == W::strike)
            on(f.strike);
        else if (id == W::f) {
            auto it = fontIndex_.find(p);
            // An unknown font number falls back to font 0 and leaves the code page unchanged.
            f.font = it == fontIndex_.end() ? 0 : it->second;
            if (it != fontIndex_.end())
                st().codepage = codepageOf(doc_.fonts[static_cast<std::size_t>(it->second)].charset,
                                           ansiCodepage_);
        } else if (id == W::fs)
            f.sizeHalfPoints = std::clamp(p, 1, 3276);
        else if (id == W::cf)
            f.colour = std::max(p, 0);
        else if (id == W::highlight || id == W::cb)
            f.highlight = std::max(p, 0);
        else if (id == W::up)
            f.baselineShift = hasParam ? p : 6;
        else if (id == W::dn)
            f.baselineShift = -(hasParam ? p : 6);
        else if (id == W::nosupersub)
            f.baselineShift = 0;
        // Special characters
        else if (id == W::tab)
            special(u'\t');
        else if (id == W::line)
            special(u'\n');
        else if (id == W::emdash)
            special(u'\u2014');
        else if (id == W::endash)
            special(u'\u2013');
        else if (id == W::lquote)
            special(u'\u2018');
        else if (id == W::rquote)
            special(u'\u2019');
        else if (id == W::ldblquote)
            special(u'\u201C');
        else if (id == W::rdblquote)
            special(u'\u201D');
        else if (id == W::bullet)
            special(u'\u2022');
        else if (id == W::emspace)
            special(u'\u2003');
        else if (id == W::enspace)
            special(u'\u2002');
    }

    // Empty text runs are dropped and adjacent text runs with equal format and link are joined;
    // pictures stay whole and separate their neighbours.
    static void mergeRuns(Paragraph& p) {
        std::vector<Run> merged;
        for (auto& r : p.runs) {
            if (!r.isPicture && r.text.empty()) continue;
            if (!merged.empty() && !r.isPicture && !merged.back().isPicture &&
                merged.back().format == r.format && merged.back().link == r.link) {
                merged.back().text += r.text;
                continue;
            }
            merged.push_back(std::move(r));
        }
        p.runs = std::move(merged);
    }

    // The input is viewed, not owned: the caller's buffer must outlive the Reader.
    std::string_view in_;
    bool textOnly_ = false;
    std::u16string plain_;
    std::size_t pos_ = 0;
    std::vector<State> stack_;
    // Nonzero while passing over a group beyond kMaxDepth; counts the braces still open within it.
    std::size_t skipDepth_ = 0;
    bool starAfterBrace_ = false;
    int ucSkip_ = 0;
    int ansiCodepage_ = 936;

    Document doc_;
    ParaFormat paraFormat_;
    std::string pendingBytes_;
    int pendingCodepage_ = 936;
    Decoders decoders_;

    // Maps the RTF number from \fN to an index into doc_.fonts.
    std::map<long, int> fontIndex_;
    long fontNumber_ = -1;
    std::u16string fontName_;
    int fontCharset_ = 0;
    std::string fontFamily_ = "fnil";

    Colour colour_;
    bool colourSeen_ = false;

    Picture picture_;
    // High nibble of a picture byte waiting for its low nibble, -1 when none.
    int halfByte_ = -1;

    std::u16string fieldInstruction_;
    std::string pendingLink_;
    // Link given to new runs while inside a field result.
    std::string currentLink_;
};

}  // namespace

// Full parse into a Document.
Document readRtf(std::string_view rtf) {
    return Reader(rtf, false).run();
}

std::u16string readRtfText(std::string_view rtf) {
    // Text only: paragraphs, table cells and \line breaks each end in CR LF.
    return Reader(rtf, true).plain();
}

bool looksLikeRtf(std::string_view bytes) {
    // Compares the first five bytes; input shorter than five bytes never matches.
    return bytes.substr(0, 5) == "{\\rtf";
}

}  // namespace qz::pages::rtf
