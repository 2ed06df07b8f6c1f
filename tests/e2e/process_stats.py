"""What a running process costs, read from /proc: for tests that a game neither spins nor grows,
and for the benchmark's figures."""

import os


def _stat(pid):
    """The fields of /proc/PID/stat after the command's name: its state first, its parent."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def _every_process():
    """(pid, stat fields) of every process there is, those that end meanwhile left out."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                yield int(entry), _stat(int(entry))
            except OSError:
                pass


def cpu_seconds(pid):
    """User and system time of the whole process, threads that ended included."""
    fields = _stat(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def family_cpu_seconds(pid):
    """The same for a process and every process it started, and those they started."""
    parents = {child: int(fields[1]) for child, fields in _every_process()}
    family, grown = {pid}, True
    while grown:
        more = {child for child, parent in parents.items() if parent in family} - family
        family |= more
        grown = bool(more)
    total = 0.0
    for member in family:
        try:
            total += cpu_seconds(member)
        except OSError:
            pass  # ended meanwhile
    return total


def resident_mib(pid, field="VmRSS"):
    """Resident memory now, or at its peak with field="VmHWM"."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def stopped(pid):
    return _stat(pid)[0] in ("T", "t")


def zombie_children(pid):
    """The processes that `pid` started, that ended and that it has not reaped."""
    return [child for child, fields in _every_process()
            if fields[0] == "Z" and int(fields[1]) == pid]
