select DALVO.PKG_DALVO.Get_Empresa EMPRESA from dual
