/*
 * Reads the command line with the help of tables of names. parseCommandLine tries an argument as
 * help, as a command, as a switch and as an option with a value, in that order, and the first
 * match consumes it. valueField is shared with continuedArguments, which walks the list in the
 * same way to see which words are values; the two walks must stay in step, or a value could be
 * mistaken for an option.
 */
#include "updater/UpdaterOptions.h"

#include "platform/process/Process.h"
#include "updater/ConsoleText.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace updater {

namespace {

// option is what the user types, command is what it becomes in UpdaterOptions, and usage is its
// text in the help.
struct CommandOption {
    const char *option;
    const char *command;
    const char *usage;
};

const CommandOption kCommands[] = {
    {"--check", "check", "检查是否有新版本 [--quiet] [--json <文件>] [--manifest-url <地址>] [--install-dir <目录>]"},
    {"--ui", "ui", "打开更新界面 [--manifest-url <地址>] [--install-dir <目录>] [--channel <渠道>] [--cid <渠道号>]"},
    {"--download", "download", "只下载安装包 [--quiet] [--json <文件>]"},
    {"--update", "update", "下载并安装 [--quiet] [--pid <主程序进程号>]"},
    {"--apply", "apply",
     "安装本地安装包 --manifest <清单> --package <安装包> --install-dir <目录> [--pid <进程号>] [--interactive]"},
    {"--rollback", "rollback", "回滚到上一个版本 --install-dir <目录>"},
    {"--service-rollback", "service-rollback", "让更新服务按它自己的记录回滚"},
    {"--history", "history", "拉取更新历史 [--history-url <地址>] [--json <文件>] [--quiet]"},
    {"--feedback", "feedback",
     "提交反馈 --url <中继地址> --payload <内容文件> [--secret <密钥>] [--feedback-result <结果文件>] [--quiet]"},
    {"--status", "status", "输出待安装状态 --json <文件>"},
    {"--version", "version", "显示更新器版本"},
};

// Returns the field of `o` that the option fills, or null when the name takes no text value. --pid
// is not in the map because its value is a number; both walks over the arguments handle it
// themselves.
std::string *valueField(UpdaterOptions &o, const std::string &name)
{
    const std::map<std::string, std::string UpdaterOptions::*> fields{
        {"--manifest-url", &UpdaterOptions::manifest_url},
        {"--install-dir", &UpdaterOptions::install_dir},
        {"--work-dir", &UpdaterOptions::work_dir},
        {"--json", &UpdaterOptions::json},
        {"--package", &UpdaterOptions::package},
        {"--manifest", &UpdaterOptions::manifest},
        {"--package-id", &UpdaterOptions::package_id},
        {"--channel", &UpdaterOptions::channel},
        {"--cid", &UpdaterOptions::cid},
        {"--history-url", &UpdaterOptions::history_url},
        {"--url", &UpdaterOptions::url},
        {"--payload", &UpdaterOptions::payload},
        {"--secret", &UpdaterOptions::secret},
        {"--feedback-result", &UpdaterOptions::feedback_result},
        {"--answer", &UpdaterOptions::answer},
    };
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : &(o.*(it->second));
}

bool applySwitch(UpdaterOptions &o, const std::string &name)
{
    if (name == "--quiet")
        o.quiet = true;
    else if (name == "--manual")
        o.manual = true;
    else if (name == "--auto")
        o.manual = false;
    else if (name == "--elevated")
        o.elevated = true;
    else if (name == "--no-service")
        o.no_service = true;
    else if (name == "--no-restart")
        o.restart = false;
    else if (name == "--from-temp")
        o.from_temp = true;
    else if (name == "--interactive")
        o.interactive = true;
    else
        return false;
    return true;
}

} // namespace

std::int32_t readDecimal(const std::string &text)
{
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::vector<std::string> continuedArguments(const std::vector<std::string> &arguments,
                                            const std::vector<std::string> &extra)
{
    std::vector<std::string> out = arguments;
    UpdaterOptions scratch;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // scratch serves only to ask whether a name takes a value. For --json alone followed by an
        // extra --from-temp the result is --json, an empty word, --from-temp. In --json --pid the
        // second word is a value and is skipped, so nothing is added for it.
        if (arguments[i] == "--pid" || valueField(scratch, arguments[i])) {
            if (i + 1 == arguments.size()) {
                out.emplace_back(); // its value, as parseCommandLine read it
            }
            ++i;
        }
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::string usageText()
{
    std::string text = "用法：" + platform::programFileName(platform::Program::Updater) + " <命令> [参数]\n";
    for (const CommandOption &c : kCommands) {
        std::string option = c.option;
        // Pads the option to one column: --service-rollback, the longest with 18 characters, gets
        // 3 blanks. resize would cut an option longer than 21.
        option.resize(21, ' ');
        text += "  " + option + c.usage + "\n";
    }
    return text;
}

ParseOutcome parseCommandLine(const std::vector<std::string> &args, UpdaterOptions &options,
                              std::vector<int> *secretIndices)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            writeOut(usageText());
            return ParseOutcome::Help;
        }
        bool known = false;
        for (const CommandOption &c : kCommands) {
            if (arg == c.option) {
                // With several command options on the line the last one wins.
                options.command = c.command;
                known = true;
            }
        }
        if (known || applySwitch(options, arg))
            continue;
        if (arg == "--pid") {
            options.pid = i + 1 < args.size() ? readDecimal(args[++i]) : 0;
            continue;
        }
        if (std::string *field = valueField(options, arg)) {
            const bool hasValue = i + 1 < args.size();
            *field = hasValue ? args[++i] : std::string();
            // i now points at the value, so that index is stored, not the option's. A --secret
            // that ended the line has no value and stores none.
            if (arg == "--secret" && hasValue && secretIndices)
                secretIndices->push_back(int(i));
            continue;
        }
        writeErr("未知参数：" + arg + "\n");
        if (options.command.empty())
            writeOut(usageText());
        return ParseOutcome::Unknown;
    }
    return options.command.empty() ? ParseOutcome::NoCommand : ParseOutcome::Ok;
}

} // namespace updater
