"""A text file another process keeps writing, read a line at a time as it grows."""


class GrowingFile:
    def __init__(self, path, separator):
        self.path, self.separator = path, separator
        self.offset, self.tail = 0, ""

    def new_lines(self):
        """The whole lines written since the last call ([] when the file does not read)."""
        if not self.path:
            return []
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                chunk = f.read()
        except OSError:
            return []
        self.offset += len(chunk)
        lines = (self.tail + chunk.decode("utf-8", "replace")).split(self.separator)
        self.tail = lines.pop()
        return lines
