-- Language settings of the server stand-in: the server's own time zone (the one SYSDATE is read in; Qt's
-- driver sets its session to UTC) and ISO dates.
SET TIME ZONE DEFAULT;
SET DATESTYLE TO ISO, YMD;
