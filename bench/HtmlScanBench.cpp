// HtmlScanBench.cpp - the HTML reference scan alone, against the scan of the
// tree gumbo builds, in the same run: bytes per second on one core.
//
//   bx_html_scan_bench [benchmark options]
//
// The corpus is the PostgreSQL documentation (PGDOCS, default
// /usr/share/doc/postgresql-doc-15/html) when it is installed, else a
// synthetic set of pages; every file is read once, then scanned whole, one
// after the other. A page of 200,000 nested <div> measures deep nesting.
#include "BxRefScan.h"
#ifdef BX_HAVE_GUMBO_ORACLE
#include "GumboHtmlScan.h"
#endif

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void readHtmlFiles(const std::string& dir, std::vector<std::string>& out)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            readHtmlFiles(path, out);
        } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
            std::ifstream in(path, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    closedir(d);
}

// Pages like a documentation set's: headings, paragraphs with links and
// inline markup, a table, code, images, a stylesheet and a script.
std::vector<std::string> syntheticPages()
{
    std::vector<std::string> pages;
    for (int i = 0; i < 1000; ++i) {
        std::string page = "<!DOCTYPE html>\n<html><head><meta charset=utf-8><title>Page " + std::to_string(i)
                           + "</title><link rel=stylesheet href=\"site.css\"><script src=\"app.js\"></script>"
                             "</head>\n<body class=\"doc\"><div class=\"nav\"><a href=\"index.html\">Home</a> "
                             "<a href=\"page" + std::to_string(i + 1) + ".html\">Next</a></div>\n";
        for (int s = 0; s < 20; ++s) {
            page += "<h2 id=\"s" + std::to_string(s) + "\">Section &amp; part " + std::to_string(s) + "</h2>\n"
                    "<p>Some text with <em>emphasis</em>, <code class=\"literal\">code</code> and a "
                    "<a class=\"link\" href=\"page" + std::to_string((i * 7 + s) % 1000) + ".html#s1\" title=\"see\">"
                    "link</a>. More words follow here to make a paragraph of ordinary length for a page.</p>\n"
                    "<table><tr><td>cell</td><td><img src=\"img/i" + std::to_string(s) + ".png\" alt=\"\"></td>"
                    "</tr></table>\n<pre class=\"programlisting\">SELECT * FROM t WHERE a &lt; 3;</pre>\n";
        }
        page += "</body></html>\n";
        pages.push_back(std::move(page));
    }
    return pages;
}

const std::vector<std::string>& corpus()
{
    static const std::vector<std::string> pages = [] {
        const char* docs = getenv("PGDOCS");
        std::vector<std::string> read;
        readHtmlFiles(docs ? docs : "/usr/share/doc/postgresql-doc-15/html", read);
        return read.empty() ? syntheticPages() : read;
    }();
    return pages;
}

const std::vector<std::string>& nestedDivs()
{
    static const std::vector<std::string> page = [] {
        std::string html = "<!DOCTYPE html><body>";
        for (int i = 0; i < 200000; ++i)
            html += "<div>";
        html += "<img src=deep.png>";
        for (int i = 0; i < 200000; ++i)
            html += "</div>";
        return std::vector<std::string>{html};
    }();
    return page;
}

typedef std::vector<BxFoundRef> (*Scan)(std::string_view);

void scanAll(benchmark::State& state, Scan scan, const std::vector<std::string>& (*pages)())
{
    size_t bytes = 0;
    size_t refs = 0;
    for (const std::string& page : pages())
        bytes += page.size();
    for (auto _ : state) {
        refs = 0;
        for (const std::string& page : pages())
            refs += scan(page).size();
        benchmark::DoNotOptimize(refs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(pages().size());
    state.counters["refs"] = static_cast<double>(refs);
}

BENCHMARK_CAPTURE(scanAll, tokenizer_corpus, &BxRefScan::scanHtml, corpus)->Unit(benchmark::kMillisecond);
#ifdef BX_HAVE_GUMBO_ORACLE
BENCHMARK_CAPTURE(scanAll, gumbo_corpus, &gumboScanHtml, corpus)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(scanAll, tokenizer_nested_divs, &BxRefScan::scanHtml, nestedDivs)->Unit(benchmark::kMillisecond);
#ifdef BX_HAVE_GUMBO_ORACLE
// Quadratic on deep nesting: one run.
BENCHMARK_CAPTURE(scanAll, gumbo_nested_divs, &gumboScanHtml, nestedDivs)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace

BENCHMARK_MAIN();
