// The folder users import most: documentation cut into web pages, each of
// about 9 KB of mixed Chinese and English text with headings, lists, code
// and links to its neighbours, a small picture on every other page. Most
// pages are UTF-8, one in five GBK, as such folders come.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "text/gbk_codec.h"

namespace qz::bench {

namespace webpages {

inline const std::vector<std::string>& chineseWords() {
    static const std::vector<std::string> w = {
        "系统", "配置", "文件", "用户", "数据",   "服务器", "安装", "目录", "参数", "方法", "函数",
        "返回", "对象", "属性", "设置", "程序",   "运行",   "命令", "选项", "默认", "版本", "更新",
        "支持", "使用", "可以", "需要", "如果",   "例如",   "以下", "说明", "注意", "修改", "创建",
        "删除", "检查", "错误", "信息", "输出",   "输入",   "格式", "字符", "编码", "网络", "连接",
        "地址", "端口", "协议", "请求", "响应",   "接口",   "模块", "组件", "插件", "扩展", "功能",
        "性能", "内存", "缓存", "线程", "进程",   "日志",   "调试", "测试", "部署", "环境", "变量",
        "路径", "权限", "安全", "密码", "数据库", "表格",   "字段", "索引", "查询", "记录", "结果",
        "类型", "数组", "列表", "的",   "了",     "在",     "是",   "和",   "与",   "或",   "将",
        "被",   "从",   "到",   "对",   "为",     "中",     "一个", "这个", "所有", "每个", "其他",
        "当前", "新的", "相关", "具体", "基本"};
    return w;
}

inline const std::vector<std::string>& englishWords() {
    static const std::vector<std::string> w = {
        "config",  "server", "client", "request", "response", "buffer", "thread",  "handler",
        "module",  "plugin", "query",  "index",   "cache",    "stream", "session", "token",
        "timeout", "port",   "host",   "path",    "string",   "value",  "object",  "array",
        "HTTP",    "JSON",   "XML",    "API",     "Linux",    "Java",   "Python",  "SQL"};
    return w;
}

// One sentence: Chinese words with an English term now and then.
inline std::string sentence(std::mt19937& rng) {
    std::string s;
    const int n = 8 + static_cast<int>(rng() % 14);
    for (int i = 0; i < n; ++i) {
        if (rng() % 7 == 0) {
            s += ' ';
            s += englishWords()[rng() % englishWords().size()];
            s += ' ';
        } else {
            s += chineseWords()[rng() % chineseWords().size()];
        }
        if (i + 1 < n && rng() % 9 == 0) s += "，";
    }
    return s + (rng() % 5 == 0 ? "：" : "。");
}

inline std::string paragraph(std::mt19937& rng) {
    std::string p;
    const int n = 2 + static_cast<int>(rng() % 5);
    for (int i = 0; i < n; ++i) p += sentence(rng);
    return p;
}

// A page of about `bytes` of text, as UTF-8.
inline std::string page(std::mt19937& rng, int i, int count, std::size_t bytes, bool picture,
                        const std::string& charset) {
    const std::string title = "第" + std::to_string(i) + "节 " + sentence(rng);
    std::string body = "<h1>" + title + "</h1>\n";
    while (body.size() < bytes) {
        switch (rng() % 6) {
            case 0:
                body += "<h2>" + std::to_string(rng() % 20) + ". " + sentence(rng) + "</h2>\n";
                break;
            case 1: {
                body += "<ul>\n";
                for (int k = 0; k < 3 + static_cast<int>(rng() % 4); ++k)
                    body += "  <li>" + sentence(rng) + "</li>\n";
                body += "</ul>\n";
                break;
            }
            case 2: {
                const auto& e = englishWords();
                body += "<pre><code>" + e[rng() % e.size()] + "." + e[rng() % e.size()] + "(\"" +
                        e[rng() % e.size()] + "\", " + std::to_string(rng() % 1000) +
                        ");\n</code></pre>\n";
                break;
            }
            default:
                body += "<p>" + paragraph(rng) + "</p>\n";
        }
    }
    auto name = [](int k) { return "page" + std::to_string(k) + ".html"; };
    std::string nav = "<p class=\"nav\">";
    if (i > 0) nav += "<a href=\"" + name(i - 1) + "\">上一页</a> ";
    if (i + 1 < count) nav += "<a href=\"" + name(i + 1) + "\">下一页</a>";
    nav += "</p>\n";
    const std::string img =
        picture ? "<p><img src=\"images/fig" + std::to_string(i) + ".png\" alt=\"图\"></p>\n" : "";
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
           "content=\"text/html; charset=" +
           charset + "\">\n<title>" + title +
           "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n"
           "</head>\n<body>\n" +
           nav + body + img + nav + "</body>\n</html>\n";
}

// A small picture: a PNG-sized run of bytes that do not compress.
inline std::string picture(std::mt19937& rng) {
    std::string p = "\x89PNG\r\n\x1a\n";
    p.resize(2000 + rng() % 4000);
    for (std::size_t k = 8; k < p.size(); ++k) p[k] = static_cast<char>(rng());
    return p;
}

}  // namespace webpages

// Writes `count` pages into `dir` (in folders of 500, each with its
// "images" folder and style sheet); the same pages for the same seed.
inline void makeWebPages(const std::filesystem::path& dir, int count, unsigned seed = 11) {
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        const std::filesystem::path folder = dir / ("part" + std::to_string(i / 500));
        if (i % 500 == 0) writeFile(folder / "style.css", "body { font-family: sans-serif; }\n");
        const bool pic = i % 2 == 0;
        const bool gbk = i % 5 == 4;
        std::string html = webpages::page(rng, i, count, 9000, pic, gbk ? "gb2312" : "utf-8");
        if (gbk) html = text::utf8ToGbkBestFit(html);
        writeFile(folder / ("page" + std::to_string(i) + ".html"), html);
        if (pic)
            writeFile(folder / "images" / ("fig" + std::to_string(i) + ".png"),
                      webpages::picture(rng));
    }
}

}  // namespace qz::bench
