/*
 * Expands the roots of a rule into the concrete paths that cleaning may touch. Each root is joined
 * to its base folder, its wildcards are expanded and every hit is checked; targets are then
 * expanded below it, and every match goes through offer, the one place that adds to the result. A
 * refusal becomes an error text and the remaining roots and matches are still handled.
 */
#include "dovrel/clean/RuleResolver.h"

#include "dovrel/clean/CleanPaths.h"

#include <QFile>

#include <sys/stat.h>

namespace dvclean {

namespace {

QString refusedText(const QString &path)
{
    return QStringLiteral("拒绝（受保护路径）: %1").arg(path);
}

QString reparseText(const QString &path)
{
    return QStringLiteral("跳过（reparse point）: %1").arg(path);
}

// lstat looks at the entry itself, so a link whose target is gone still exists here and reaches
// the link test in offer, where it is reported.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

class Resolver {
public:
    explicit Resolver(const CleanRule &rule) { out_.rule = rule; }

    ResolvedRule run()
    {
        // resolveRoot adds to the paths and errors of out_ but leaves its rule alone, so this
        // loop's range stays valid.
        for (const CleanRuleRoot &root : out_.rule.roots) {
            resolveRoot(root);
        }
        return out_;
    }

private:
    void resolveRoot(const CleanRuleRoot &root)
    {
        QString rootPath;
        // A base folder itself may sit on a filesystem of its own (a tmpfs
        // temp folder, a separately mounted home): only a link is refused there.
        bool baseItself = false;
        if (root.base.compare(QLatin1String("ABS"), Qt::CaseInsensitive) == 0) {
            rootPath = root.path;
        } else {
            const QString folder = baseFolder(root.base);
            if (folder.isEmpty()) {
                out_.errors << QStringLiteral("未知根: %1").arg(root.base);
                return;
            }
            baseItself = root.path.trimmed().isEmpty();
            rootPath = baseItself ? folder : folder + QLatin1Char('/') + root.path;
        }
        for (const QString &p : expandWildcards(rootPath)) {
            if (isProtectedPath(p)) {
                out_.errors << refusedText(p);
                continue;
            }
            if (baseItself ? isSymbolicLink(p) : isReparsePoint(p)) {
                out_.errors << reparseText(p);
                continue;
            }
            // A rule without targets means the root itself, which is still offered so that it is
            // normalized and checked for duplicates.
            if (out_.rule.targets.isEmpty()) {
                offer(p, QString(), baseItself);
                continue;
            }
            for (const QString &target : out_.rule.targets) {
                for (const QString &m : expandBelow(p, target)) {
                    // A match lies below the root, so the allowance for a base folder on its own
                    // filesystem no longer applies.
                    offer(m, p, false);
                }
            }
        }
    }

    // Many matches below one link all name that same link, so the text is kept once.
    void addError(const QString &text)
    {
        if (!out_.errors.contains(text)) {
            out_.errors << text;
        }
    }

    // The first folder between `root` (exclusive) and `path` that is a link
    // or a mount, or empty when the way down is plain.
    static QString reparseOnTheWay(const QString &path, const QString &root)
    {
        if (root.isEmpty() || !isUnderOrEqual(path, root) || path == root) {
            return QString();
        }
        // With root "/a" and path "/a/b/c/f" the search starts at 3, finds the slashes at 4 and 6,
        // and tests "/a/b" and "/a/b/c"; "f" itself is left to offer. Root "/" already ends in its
        // slash, hence 1.
        const int start = root == QLatin1String("/") ? 1 : root.size() + 1;
        int slash = path.indexOf(QLatin1Char('/'), start);
        while (slash > 0) {
            const QString step = path.left(slash);
            if (isReparsePoint(step)) {
                return step;
            }
            slash = path.indexOf(QLatin1Char('/'), slash + 1);
        }
        return QString();
    }

    // `root` is the concrete root a target was expanded below (empty for the root itself).
    void offer(const QString &candidate, const QString &root, bool baseItself)
    {
        // Normalizing comes first so that the protection test and the duplicate test see one
        // spelling of a path.
        const QString m = normalizePath(candidate);
        if (m.isEmpty() || !exists(m)) {
            return;
        }
        if (isProtectedPath(m)) {
            addError(refusedText(m));
            return;
        }
        // The later test looks at the last part of the path only; a link further up would be
        // followed unnoticed and lead out of the root.
        const QString via = reparseOnTheWay(m, root);
        if (!via.isEmpty()) {
            addError(reparseText(via));
            return;
        }
        if (baseItself ? isSymbolicLink(m) : isReparsePoint(m)) {
            addError(reparseText(m));
            return;
        }
        // Targets can overlap: "*.log" and "a*" both find "a.log", which must not be listed twice.
        // The set answers the lookup and the list keeps the order.
        if (!seen_.contains(m)) {
            seen_.insert(m);
            out_.paths << m;
        }
    }

    ResolvedRule out_;
    QSet<QString> seen_;
};

} // namespace

ResolvedRule resolveRule(const CleanRule &rule)
{
    return Resolver(rule).run();
}

} // namespace dvclean
