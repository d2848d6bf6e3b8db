-- Language settings of the stand-in: LIKE compares letter case as the host database does.
PRAGMA case_sensitive_like = ON
