-- Host schema DALVO: session objects shared by every module of the host.

-- The server clock: the local clock moved by a configurable offset, so the "server" can run hours apart.
CREATE TABLE RELOGIO_SERVIDOR (
  ID                     NUMBER(1)  NOT NULL PRIMARY KEY CHECK (ID = 1),
  DESLOCAMENTO_SEGUNDOS  NUMBER(10) NOT NULL DEFAULT 0
);
INSERT INTO RELOGIO_SERVIDOR (ID, DESLOCAMENTO_SEGUNDOS) VALUES (1, 0);

-- DUAL with the server's SYSDATE and today's date (trunc(sysdate)).
CREATE VIEW DUAL AS
SELECT 'X' AS DUMMY,
       datetime('now', 'localtime', printf('%+d seconds', r.DESLOCAMENTO_SEGUNDOS)) AS SYSDATE,
       date('now', 'localtime', printf('%+d seconds', r.DESLOCAMENTO_SEGUNDOS)) AS HOJE
  FROM RELOGIO_SERVIDOR r;

CREATE TABLE EMPRESA (
  CODIGO_EMPRESA  NUMBER(4)    NOT NULL PRIMARY KEY,
  NOME            VARCHAR2(60) NOT NULL
);

-- Companies whose stock the session may see.
CREATE TABLE EMPRESAS_PERMITIDAS (
  CODIGO_EMPRESA  NUMBER(4) NOT NULL PRIMARY KEY
);
