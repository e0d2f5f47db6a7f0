"""The explorer's script (scripts/monkey) as a module, for the checks of its judges."""
import importlib.machinery
import importlib.util
import os

PATH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "monkey")


def load():
    loader = importlib.machinery.SourceFileLoader("monkey_script", PATH)
    spec = importlib.util.spec_from_loader("monkey_script", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module
