"""Expected report texts, written out by hand from the report layout."""

from harness import crlf


def preamble(name):
    n = name.encode()
    return crlf([
        b" ",
        b"Filename - " + n,
        b" ",
        b"This file consists of change lines for " + n + b".  Here is",
        b"a short description of the information provided.  On the line",
        b"that starts with '*\\', you will find information about the updated",
        b"code.  Following the '*\\' is the program name.  The next",
        b"piece of information is the actual number of lines that have been",
        b"changed.  The lines changed will also have a '>>' preceding them.",
        b"You will find an additional three lines of code at the beginning",
        b"and at the end of the changed lines to help you locate where to",
        b"place the updated code.  Preceding the line that has'*\\', you",
        b"will find the line number that the change begins on",
        b"for " + n + b".",
        b" ",
        b"For Example",
        b" ",
        b"*\\ ORDPOST09 02 09/08/89 PZ Correct to set single true",
        b" ",
        b"*\\ - Change Line",
        b"ORDPOST - Name of program file",
        b"09 - Version of ordpost within version (i.e. 6.30.09",
        b"02 - Number of lines that have been changed",
        b"09/08/89 - Date of Change",
        b"PZ - Initials of programmer that made the change",
        b"Correct to set single true - Description of change",
        b" ",
        b" ",
    ])


def heading(line_number, look_back):
    """The block heading: line number as the report writes it, three lines."""
    return crlf([b" ", b"=" * 65, b"Line Number " + line_number + b" "] + list(look_back))


def marked(*lines):
    return crlf([b">>  " + line for line in lines])


def plain(*lines):
    return crlf(list(lines))
