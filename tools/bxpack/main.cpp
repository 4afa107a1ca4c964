// main.cpp - bxpack's command line: the "pack", "inspect", "verify" and
// "archive" commands, their options and help, and the exit statuses (0 success,
// 1 errors, 2 usage).
#include "Archive.h"
#include "ExitStatus.h"
#include "Pack.h"
#include "Report.h"
#include "Verify.h"
#include "VerifyArchive.h"
#include "Watch.h"

#include <CLI/CLI.hpp>

#include <string>

namespace {

// CLI11 does not wrap footers: these are wrapped for an 80-column terminal.
const char kPackHelp[] =
    "PKGDIR is made when it does not exist or is empty. A directory holding\n"
    "anything else that is not a package directory, or a package directory whose\n"
    "database cannot be read (another version, damaged), is refused and left as\n"
    "it is. The packaged result is PKGDIR/stage/; the last line printed names the\n"
    "packaged root page(s).\n"
    "\n"
    "ROOT is a path (relative to the current directory) or a file: URL. With no\n"
    "ROOT the roots saved in PKGDIR are packed again; ROOTs given replace them.\n"
    "\n"
    "--map FROM=TO: FROM is a URL or a path (a directory maps everything under\n"
    "it), TO a URL or a path relative to the stage, with no \"..\" and no \".\"\n"
    "after its start. --map and --trust add to the ones saved in PKGDIR. They,\n"
    "the placement policies and the handling options (--links, --strict) are\n"
    "kept in PKGDIR, and a later run reuses them unless its command line says\n"
    "otherwise.\n"
    "\n"
    "--include GLOB packs every file GLOB names as one more root (documents among\n"
    "them are scanned too): GLOB is a path relative to the current directory or\n"
    "absolute, \"*\" and \"?\" match within a name (not a leading \".\"), and \"**\"\n"
    "any depth of folders. bxpack expands it itself, never into PKGDIR; quote it\n"
    "against the shell. The patterns are kept in PKGDIR and add to the saved\n"
    "ones; --no-include drops those. A pattern that names no file is a warning.\n"
    "\n"
    "--dry-run --diff prints, in place of the summary, what saving the run would\n"
    "do to PKGDIR/stage, sorted by path: \"added PATH (N bytes)\", \"changed PATH (N\n"
    "bytes)\", \"renamed OLD -> NEW\" (the same source at another path) and\n"
    "\"removed PATH\", then the counts; --json prints an object with the arrays\n"
    "added and changed (path, size), renamed (from, to) and removed (paths).\n"
    "--diff needs --dry-run: it never saves.\n"
    "\n"
    "--watch packs and saves, then watches the folders of the packaged sources\n"
    "and packs and saves again once changes pause, printing a line a run (time,\n"
    "what changed, what the save did). Ctrl-C ends it after the current run, with\n"
    "the package saved, and exit status 0.\n"
    "\n"
    "A reference to a missing local file is a warning and is left as written (an\n"
    "error with --strict). Without errors the result is accepted and saved; with\n"
    "errors it is saved as not accepted. The saved package is untouched until\n"
    "the save: a run works in PKGDIR/.scratch, and a dry run leaves its work\n"
    "there for the next run to continue (--discard-scratch starts again from the\n"
    "saved package).\n"
    "\n"
    "Packing again into a package keeps the names its files have there: a new\n"
    "file whose name clashes takes the next free \"__n\". A file whose source, name\n"
    "and rewritten references are as in the saved package is taken over from\n"
    "there (a hard link), and an unchanged document is not parsed again; sources\n"
    "are compared by device, inode, size, modification time and permissions, or\n"
    "by their SHA-256 with --checksum.\n"
    "\n"
    "Ctrl-C (SIGINT or SIGTERM) stops a run after the current document and leaves\n"
    "its work in PKGDIR/.scratch for the next run, the saved package unchanged;\n"
    "during the save it takes effect once the save is done. A second one ends\n"
    "bxpack at once.";

const char kInspectHelp[] =
    "Prints, for every part of the last saved packaging run, its kind, URL,\n"
    "packaged location, the mapping used and its references, then the references\n"
    "that were broken in the original documents; --json gives the same as JSON\n"
    "for scripts, and only when the saved report reads as one (a damaged report\n"
    "is refused, saying why).";

const char kVerifyHelp[] =
    "Checks that the saved package opens elsewhere like the original. The\n"
    "references of every HTML, CSS, SVG and XHTML document of PKGDIR/stage are\n"
    "found again and resolved as a browser does; each local one that names no\n"
    "file in the stage, or resolves to a file outside it (the package would\n"
    "break when moved), is a problem, printed as\n"
    "  stage/docs/a.html:12: \"../img/x.png\" names no file in the package\n"
    "  stage/a.css:3: \"../../x.png\" resolves outside the package: /path/x.png\n"
    "Hyperlinks count like every other reference. Remote URLs, other schemes,\n"
    "data: URLs and fragments are not checked.\n"
    "\n"
    "References that the original documents already missed (the broken\n"
    "references in the saved report) come next, as inherited: they are no\n"
    "problem. A package without its report inherits nothing, and verify says so.\n"
    "The last line counts the documents and references checked, the problems and\n"
    "the inherited ones.\n"
    "\n"
    "--json prints the same for scripts: an object with passed, documentsChecked,\n"
    "referencesChecked, savedReport (\"read\", \"missing\" or \"unreadable\"), and the\n"
    "arrays problems and inherited, whose entries hold kind (\"missing\",\n"
    "\"outside\" or \"unreadable\"), document (its path in the stage), line (0: the\n"
    "whole document), reference and target (the file it names, or why the\n"
    "document cannot be read).\n"
    "\n"
    "Given a file instead, an archive that \"bxpack archive\" wrote, verify unpacks\n"
    "it into a temporary directory of its own and checks its documents the same\n"
    "way (with no report, nothing is inherited), and each file's size and SHA-256\n"
    "against the archive's manifest. A file missing, extra or different, and an\n"
    "entry that would land outside (an absolute name, \"..\", a link leading out,\n"
    "a hard link, a device), is a problem of kind \"entry\" naming it; such an\n"
    "entry is not unpacked.";

const char kArchiveHelp[] =
    "The entries are the files, folders and symbolic links of PKGDIR/stage at\n"
    "the top of the archive, sorted by path, after \".bxpack-manifest.json\":\n"
    "every file's path, size and SHA-256, every link, and the root pages. The\n"
    "same stage always gives the same bytes: fixed time stamps, owner and group\n"
    "0, modes 0644 and 0755. OUT is replaced only once the new archive is whole.";

// The ending of the inspect and archive help. The pack, verify and top-level help have texts of
// their own, because 130 can come only from pack and a 1 from verify means that a problem was
// found.
const char kExitHelp[] = "Exit status: 0 when no error was reported, 1 otherwise, 2 for a usage error.";
const char kPackExitHelp[] =
    "Exit status: 0 when no error was reported, 1 otherwise, 2 for a usage error,\n"
    "130 when interrupted.";
const char kVerifyExitHelp[] =
    "Exit status: 0 when no problem was found, 1 when one was or PKGDIR is no\n"
    "package directory, 2 for a usage error.";
const char kTopExitHelp[] =
    "Exit status: 0 when no error was reported (for verify: no problem found),\n"
    "1 otherwise, 2 for a usage error.";

// A validator for CLI11: the text it returns is the error message, and an empty string means the
// value is accepted. It runs while the command line is parsed, so a badly formed mapping ends as a
// usage error before any packing starts. It looks only at the form of the text and leaves open
// whether FROM exists or TO is allowed.
std::string checkMapping(const std::string& text)
{
    // Only the first "=" counts: "a=b=c" has it at 1, leaving "a" before it and "b=c" after it,
    // and is accepted.
    const size_t equals = text.find('=');
    // With "=x" the sign is at 0, so FROM is empty; with "x=" it is at 1 and 1 + 1 is the size 2,
    // so TO is empty. "x=." has size 3 and passes. The npos test comes first because npos + 1
    // wraps around to 0 and would miss a text without any "=".
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        return "a mapping is written FROM=TO, neither of them empty (TO \".\" is the top of the stage)";
    return std::string();
}

// A pair of flags, "--x" and "--no-x", that set value on and off; the last
// one given wins, and neither leaves value unset.
void addSwitch(CLI::App* command, const std::string& names, std::optional<bool>& value, const std::string& help)
{
    // In names, a "!" marks the off flag: CLI11 hands the callback a positive count for the on
    // flag and a negative one for the off flag. Without TakeLast the occurrences would be added
    // up, so "--no-strict --strict" would give -1 + 1 = 0 and read as off although the last flag
    // says on. The callback holds a reference to value and runs during parsing, so value must
    // still exist then; it is not called when neither flag is given.
    command->add_flag_function(names, [&value](std::int64_t count) { value = count > 0; }, help)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Help without the "{false}" that marks the off half of a switch.
class HelpFormatter : public CLI::Formatter {
public:
    // CLI11 calls this for the name column of each option in the help, so the change affects only
    // what is printed, not how flags are parsed.
    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        // The search starts again after each erase, so a list with several off flags is cleaned
        // completely; 7 is the length of "{false}". "--full-path,--flat{false}" becomes
        // "--full-path,--flat".
        for (size_t at = name.find("{false}"); at != std::string::npos; at = name.find("{false}"))
            name.erase(at, 7);
        return name;
    }
};

}  // namespace

// Declares the four commands, lets CLI11 fill in the local variables below, then calls the one
// function that belongs to the command given and returns its status. CLI11 keeps references to
// these variables, so they have to be declared outside any inner scope that would end before
// app.parse runs.
int main(int argc, char** argv)
{
    // BXPACK_VERSION has to be a macro for a string literal, since it is joined to its neighbours
    // at compile time.
    CLI::App app("bxpack " BXPACK_VERSION
                 " - packs web documents with everything they reference into a self-contained directory.",
                 "bxpack");
    // Set before the subcommands are added: a subcommand copies its parent's formatter when it is
    // created, so one set later would leave "{false}" in the help of pack.
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", "bxpack " BXPACK_VERSION);
    // Exactly one command has to be given; none is a parse error. The last return in main relies
    // on this when it takes pack for granted.
    app.require_subcommand(1);
    app.footer(kTopExitHelp);

    PackOptions pack;
    CLI::App* packCommand = app.add_subcommand("pack", "Pack ROOT documents into the package directory PKGDIR");
    packCommand->footer(std::string(kPackHelp) + "\n\n" + kPackExitHelp);
    packCommand->add_option("PKGDIR", pack.pkgDir, "The package directory")->required();
    // Takes all the positional words after PKGDIR. It stays empty when there are none, which is
    // how a request for the saved roots is told apart.
    packCommand->add_option("ROOT", pack.roots, "Root documents (default: the saved roots)");
    // An option bound to a vector would otherwise take the words that follow it too: in "--map a=b
    // out index.html", "out" and "index.html" would be read as mappings. With
    // allow_extra_args(false) each --map takes one value, and the option is repeated for more.
    packCommand
        ->add_option("--map", pack.maps,
                     "Place FROM (a URL or path) at TO in the stage")
        ->type_name("FROM=TO")
        ->check(checkMapping)
        ->allow_extra_args(false);
    packCommand
        ->add_option("--trust", pack.trusts,
                     "Leave references under PREFIX where they are")
        ->type_name("PREFIX")
        ->allow_extra_args(false);
    // The four switches are optional values, not plain bools, so that "not given" stays distinct
    // from "off": only then can a setting saved in PKGDIR remain in force.
    addSwitch(packCommand, "--full-path,!--flat", pack.fullPath,
              "Unmapped files by full path, or flat (default)");
    addSwitch(packCommand, "--auto-dup,!--no-auto-dup", pack.autoDup,
              "Rename clashing names (default), or fail on them");
    addSwitch(packCommand, "--links,!--no-links", pack.followLinks,
              "Follow hyperlinks (default), or leave them be");
    addSwitch(packCommand, "--strict,!--no-strict", pack.strict,
              "Missing local files: errors, or warnings");
    // The callback runs only when the option is given, so pack.jobs otherwise keeps its initial
    // state and the default can be chosen later. The range check refuses 0 and 257 as usage
    // errors.
    packCommand
        ->add_option_function<int>("-j,--jobs", [&pack](int jobs) { pack.jobs = jobs; },
                                   "Threads that read and parse documents ahead of discovery and "
                                   "write and copy the packaged files (default: BXPACK_JOBS, else "
                                   "the processors, at most 8)")
        ->check(CLI::Range(1, 256));
    packCommand->add_flag("--checksum", pack.checksum,
                          "Compare sources with the saved package by their SHA-256, not their file status");
    // One value for each --include, as with --map. If the shell expands an unquoted pattern to
    // "a.html b.html", only "a.html" becomes a pattern and "b.html" is read as a positional word.
    // The empty second argument of the validator keeps its description out of the help, which then
    // shows just GLOB.
    packCommand
        ->add_option("--include", pack.includes, "Also pack every file GLOB names (* ? within a name, ** folders)")
        ->type_name("GLOB")
        ->check(CLI::Validator(
            [](std::string& glob) { return glob.empty() ? std::string("GLOB must not be empty") : std::string(); },
            "", "not empty"))
        ->allow_extra_args(false);
    packCommand->add_flag("--no-include", pack.noInclude, "Drop the --include patterns saved in PKGDIR");
    // The option pointers are kept because the flags below state their relations through them;
    // CLI11 checks these during parsing, so a forbidden combination never reaches runPack or
    // runWatch.
    CLI::Option* dryRun =
        packCommand->add_flag("--dry-run", pack.dryRun, "Package into PKGDIR/.scratch/stage, save nothing");
    CLI::Option* diff = packCommand->add_flag("--diff", pack.diff,
                                              "With --dry-run: print what a save would change in the stage")
                            ->needs(dryRun);
    // The needs form a chain: --json requires --diff, which requires --dry-run, so "--diff --json"
    // without --dry-run is still a usage error.
    packCommand->add_flag("--json", pack.json, "With --diff: print it as JSON")->needs(diff);
    // Excluding --dry-run also rules out --diff and --json, which cannot be given without it.
    packCommand
        ->add_flag("--watch", pack.watch, "Pack, then pack and save again whenever a packaged source changes")
        ->excludes(dryRun);
    packCommand->add_flag("--discard-scratch", pack.discardScratch,
                          "Drop the unsaved work of an earlier run");
    // Makes no difference together with --watch: runWatch turns quiet on in its own copy of the
    // options and prints its line for each run regardless.
    packCommand->add_flag("-q,--quiet", pack.quiet, "Print only diagnostics: no progress, no summary");

    // Separate from pack.json and verifyJson: each command has its own --json flag, and pack's has
    // conditions that the others do not share.
    std::string inspectDir;
    bool json = false;
    CLI::App* inspectCommand =
        app.add_subcommand("inspect", "Print the report of the last saved packaging run of PKGDIR");
    inspectCommand->footer(std::string(kInspectHelp) + "\n\n" + kExitHelp);
    inspectCommand->add_option("PKGDIR", inspectDir, "The package directory")->required();
    inspectCommand->add_flag("--json", json, "Print the report as JSON");

    std::string verifyDir;
    bool verifyJson = false;
    CLI::App* verifyCommand = app.add_subcommand(
        "verify", "Check that the documents of the saved package PKGDIR (or an archive) reference only files in it");
    verifyCommand->footer(std::string(kVerifyHelp) + "\n\n" + kVerifyExitHelp);
    // Bound as a plain string; whether it names a package directory or an archive is decided only
    // after parsing.
    verifyCommand->add_option("PKGDIR", verifyDir, "The package directory, or an archive of one")->required();
    verifyCommand->add_flag("--json", verifyJson, "Print the findings as JSON");

    std::string archiveDir;
    std::string archiveOut;
    CLI::App* archiveCommand = app.add_subcommand(
        "archive", "Write the saved package PKGDIR's stage as one archive OUT");
    archiveCommand->footer(std::string(kArchiveHelp) + "\n\n" + kExitHelp);
    archiveCommand->add_option("PKGDIR", archiveDir, "The package directory")->required();
    archiveCommand->add_option("OUT", archiveOut, "The archive: .zip, .tar, .tar.gz, .tgz, .tar.xz or .tar.zst")
        ->required();

    // CLI11 throws for --help and --version as well; app.exit prints the text or the error and
    // returns 0 for those two. Its other codes are numbers of its own, so they are all turned into
    // kExitUsage to keep to the documented statuses.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }
    // An App converts to true when its command was on the command line.
    if (*inspectCommand)
        return runInspect(inspectDir, json);
    // Anything that isArchiveFile does not take for a file goes to runVerify, which then has to
    // report on a path that is no package directory.
    if (*verifyCommand)
        return isArchiveFile(verifyDir) ? runVerifyArchive(verifyDir, verifyJson) : runVerify(verifyDir, verifyJson);
    if (*archiveCommand)
        return runArchive(archiveDir, archiveOut);
    // Only pack is left here. runWatch gets the options as they were parsed and clears watch in
    // its own copy before each run is made from it.
    return pack.watch ? runWatch(pack) : runPack(pack);
}
