"""Where a rule of the explorer plugs in. A module of rules registers its
parts here and in the registries beside it, and scripts/monkey imports it
(its import list names every such module):
  - a kind of action: monkey_lib/actions.py, @actions.kind(weight) on a
    function of the run (the seed's draw walks the table in the order the
    kinds were registered: a kind added changes what every seed draws);
  - a judge that looks after each change of the screen's size (an action of
    the table or a change from outside while a window waits): @after_screen_change
    on fn(run, how) -> [(rule, text)], `how` saying the change;
  - what looks at the windows right before each change of the screen's
    size (what a judge after it compares with): @before_screen_change on
    fn(run) -> [] (run.change_screen makes every change);
  - a judge at the settled read (the stores settled, every value read, the
    windows' places and tabs as the screen shows them, before the last
    change): @at_settled_read on fn(run) -> [(rule, text)];
  - a judge after the next start has settled its first places:
    @after_next_start on fn(run, shown) -> [(rule, text)], `shown` the
    places it shows (a Counter of (class, place));
  - a value's own judge after the end: monkey_lib/judges.py, Judges.value_judge;
  - a loss the self-test plants: monkey_lib/plants.py, plants.register(...).
What the judges find fails the run under the rule each names, with the
rules the run's end breaks."""

BEFORE_SCREEN_CHANGE = []
SCREEN_CHANGED = []
SETTLED_READ = []
NEXT_START = []


def after_screen_change(fn):
    SCREEN_CHANGED.append(fn)
    return fn


def before_screen_change(fn):
    BEFORE_SCREEN_CHANGE.append(fn)
    return fn


def at_settled_read(fn):
    SETTLED_READ.append(fn)
    return fn


def after_next_start(fn):
    NEXT_START.append(fn)
    return fn


def judge_all(judges, *args):
    """What every judge of a registry finds: [(rule, text)]."""
    return [broken for judge in judges for broken in judge(*args)]
