// planted: a test folder of no code folder
