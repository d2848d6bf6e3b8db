-- The session's current company (set_empresa), 0 before one is set.
SELECT CAST(coalesce(nullif(current_setting('precificacao.empresa', true), ''), '0') AS numeric(4)) AS EMPRESA
