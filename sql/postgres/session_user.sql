-- The login of the session, in the host's upper case.
SELECT CAST(upper(session_user) AS varchar(30)) AS USUARIO
