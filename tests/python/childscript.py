"""A script in a child process that says "ready" once set up and goes on once
told to (a line on its standard input): how the tests of a script's removals
and endings run one."""

import subprocess
import sys

# How long a script may take once told to go on: generous, never a measure of
# speed.
SCRIPT_SECONDS = 600


class ToldScript:
    """Runs `script` with `arguments` up to its "ready" line; as a context,
    kills it on leaving if it has not ended by then."""

    def __init__(self, script, arguments):
        self.process = subprocess.Popen([sys.executable, "-c", script, *map(str, arguments)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        try:
            line = self.process.stdout.readline()
            assert line == "ready\n", self.process.communicate()[1]
        except BaseException:
            self.__exit__()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()

    def go(self):
        """Tells the script to go on."""
        self.process.stdin.write("\n")
        self.process.stdin.flush()

    def finish(self, timeout=SCRIPT_SECONDS):
        """Waits for the script's end; what it wrote after "ready" and its
        standard error."""
        return self.process.communicate(timeout=timeout)

    @property
    def returncode(self):
        return self.process.returncode
